#include "inspector/design_fields.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace velmorin {
namespace {

// The design whose values the empty fields stand for: the model's own, with
// the stripes' own defaults.
SensorDesign DefaultDesign(Model model) {
    SensorDesign design;
    design.model = model;
    design.physical.stripes = true;
    return design;
}

}  // namespace

bool IsStripeKey(DesignKey key) {
    return std::find(kStripeKeys.begin(), kStripeKeys.end(), key) != kStripeKeys.end();
}

std::string LabelWords(DesignKey key) {
    switch (key) {
        case DesignKey::kCols:
            return "Columns";
        case DesignKey::kAmr:
            return "AMR";
        case DesignKey::kAmrRatio:
            return "AMR ratio";
        default:
            break;
    }
    std::string words(DesignParameterOf(key).name);
    std::replace(words.begin(), words.end(), '-', ' ');
    words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
    return words;
}

QString LabelText(DesignKey key) {
    const std::string_view unit = DesignUnit(key);
    std::string text = LabelWords(key);
    if (!unit.empty()) text += " (" + std::string(unit) + ")";
    return QString::fromStdString(text + ":");
}

std::string DefaultText(DesignKey key) {
    const Scope scope = DesignParameterOf(key).scope;
    if (scope == Scope::kMicromagnetic)
        return DesignText(DefaultDesign(Model::kMicromagnetic), key);
    return DesignText(
        DefaultDesign(InModel(scope, Model::kPhysical) && scope != Scope::kBoth ? Model::kPhysical
                                                                                : Model::kExact),
        key);
}

}  // namespace velmorin

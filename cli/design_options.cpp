#include "cli/design_options.h"

#include <algorithm>

#include "design/design_file.h"
#include "design/sensor_run.h"
#include "exact/run.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::cli {

ValueForm<int> ScrollPosition() {
    return WholeNumber(kMinPosition, kMaxPosition, "P");
}

namespace {

constexpr const char* kPhysicalGroup = "physical model options";
constexpr const char* kMicromagneticGroup = "micromagnetic model options";

// The default's text, as the help shows it.
std::string DefaultText(DesignKey key, bool micromagnetic) {
    if (key == DesignKey::kResistance) {
        return micromagnetic ? "bounds in the exact model, current in the physical and the "
                               "micromagnetic"
                             : "bounds in the exact model, current in the physical";
    }
    if (key == DesignKey::kFieldDecay) return "none: a uniform field";
    SensorDesign physical;
    physical.model = Model::kPhysical;
    physical.physical.stripes = true;  // the stripes' own defaults
    SensorDesign magnetic = physical;
    magnetic.model = Model::kMicromagnetic;
    switch (DesignParameterOf(key).scope) {
        case Scope::kPhysical:
        case Scope::kElement: {
            const std::string text = DesignText(physical, key);
            return key == DesignKey::kMaxAngle ? text + " (1 rad)" : text;
        }
        case Scope::kMicromagnetic:
            return DesignText(magnetic, key);
        default:
            return DesignText(SensorDesign{}, key);
    }
}

bool Wanted(const DesignParameterForm& form, const DesignOptions::Parts& parts) {
    switch (form.key) {
        case DesignKey::kPoints:
            return parts.points;
        case DesignKey::kWindow:
            return parts.window;
        case DesignKey::kResistance:
            return true;
        case DesignKey::kFrom:
        case DesignKey::kTo:
            return parts.micromagnetic && parts.range;
        default:
            switch (form.scope) {
                case Scope::kExact:
                    return parts.exact;
                case Scope::kMicromagnetic:
                    return parts.micromagnetic;
                default:
                    return parts.physical;
            }
    }
}

}  // namespace

void DesignOptions::AddDesign(CommandLine& line, CLI::App* command, Parts parts) {
    parts_ = parts;
    for (const DesignParameterForm& form : DesignParameterForms()) {
        if (!Wanted(form, parts)) continue;
        const DesignKey key = form.key;
        const std::string name = OptionName(form.name);
        line.AddOption(
            command, name, values_[static_cast<std::size_t>(key)],
            DefaultText(key, parts.micromagnetic), std::string(form.meaning),
            ValueForm<DesignValue>{
                std::string(form.placeholder), std::string(form.valid_form),
                [key](const std::string& text) { return DesignValueFromText(key, text); }});
        if ((form.scope == Scope::kPhysical || form.scope == Scope::kElement) &&
            key != DesignKey::kWindow)
            line.GroupInUsage(command, name, kPhysicalGroup);
        if (form.scope == Scope::kMicromagnetic)
            line.GroupInUsage(command, name, kMicromagneticGroup);
    }
    line.AddOption(command, "--design", design_file_, {},
                   "Design file (JSON) whose parameters the options beside it override",
                   FileName("FILE"));
}

void DesignOptions::AddField(CommandLine& line, CLI::App* command) {
    line.AddOption(command, "--field", field_text_, {},
                   "Media field, instead of --position: --field 0.37 is --position 63; from -1 to "
                   "1 in the physical model",
                   ValueForm<std::string>{
                       "F", "a decimal number from 0 to 1 (-1 to 1 in the physical model)",
                       [](const std::string& text) -> Checked<std::string> { return text; }});
}

Checked<DesignOptions::Given> DesignOptions::Read(const CommandLine& line, int position) const {
    return Read(line, position, {});
}

Checked<DesignOptions::Given> DesignOptions::Read(const CommandLine& line, int position,
                                                  const std::vector<Extra>& extra) const {
    if (line.Given("--field") && line.Given("--position"))
        return Refusal{"--field and --position both give the field; give one of them"};
    DesignReader reader;
    DesignReader from_file;
    const std::string file_named =
        design_file_ ? "--design " + QuotedText(*design_file_, kShownNameCharacters)
                     : std::string();
    if (design_file_) {
        const Checked<std::string> text = ReadDesignFileText(*design_file_);
        if (!text.ok()) return Refusal{file_named + " " + text.Reason()};
        const Checked<DesignReader> file = DesignReaderFromJson(text.Value());
        if (!file.ok()) return Refusal{file_named + ": " + file.Reason()};
        reader = file.Value();
        from_file = file.Value();
    }
    for (const DesignParameterForm& form : DesignParameterForms()) {
        if (const auto& value = values_[static_cast<std::size_t>(form.key)])
            reader.SetValue(form.key, *value);
    }
    for (const Extra& more : extra) {
        if (const Checked<void> set = reader.Set(more.key, more.text); !set.ok())
            return Refusal{RefusedText(more.option, more.text, set.Reason())};
    }
    // A parameter the design file gives, and no option beside it, is named
    // as the file's key; the message then names the file.
    bool names_key = false;
    const auto named = [&](std::string_view name) {
        const DesignParameterForm* form = FindDesignParameter(name);
        const bool by_option =
            form != nullptr && (values_[static_cast<std::size_t>(form->key)] ||
                                std::any_of(extra.begin(), extra.end(), [form](const Extra& more) {
                                    return more.key == form->key;
                                }));
        if (form != nullptr && !by_option && from_file.Given(form->key)) {
            names_key = true;
            return "key " + QuotedText(name);
        }
        return OptionName(name);
    };
    const Checked<SensorDesign> read = reader.Design(named);
    if (!read.ok()) return Refusal{names_key ? file_named + ": " + read.Reason() : read.Reason()};
    Given given{read.Value(), 0};
    if (given.design.model == Model::kMicromagnetic && !parts_.micromagnetic) {
        return Refusal{
            "a micromagnetic design's state follows the path of its field, so it runs "
            "as a curve: sweep, metrics, converge and study take it"};
    }
    const bool exact = given.design.model == Model::kExact;
    if (!field_text_) {
        given.field =
            exact ? double{MediaFieldFromPosition(position)} : DecimalFieldFromPosition(position);
        return given;
    }
    const Checked<double> field = FieldFromText(given.design.model, *field_text_);
    if (!field.ok()) return Refusal{RefusedText("--field", *field_text_, field.Reason())};
    given.field = field.Value();
    return given;
}

void WarnOfDesign(std::ostream& err, const SensorDesign& design) {
    if (const std::string warning = SensorDesignWarning(design, OptionName); !warning.empty())
        Complain(err, "warning: " + warning);
}

}  // namespace velmorin::cli

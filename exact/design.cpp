#include "exact/design.h"

#include "numeric/grid.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

using numeric::Extended;

// A decimal from low to high, as the run parameters read it.
Checked<float> DecimalInRange(std::string_view text, float low, float high) {
    const Checked<float> value = SingleFromText(text, kParameterDecimal);
    if (!value.ok()) return value;
    return InRange(value.Value(), low, high);
}

}  // namespace

Checked<void> CheckDesign(const Design& design) {
    if (!(Extended{design.base} + Extended{design.amr} > 0)) {
        return Refusal{"base + amr is " + ShortestText(design.base) + " + " +
                       ShortestText(design.amr) + ", not above 0"};
    }
    return {};
}

Checked<float> FieldFromDecimal(std::string_view text) {
    return DecimalInRange(text, 0.0f, 1.0f);
}

}  // namespace velmorin

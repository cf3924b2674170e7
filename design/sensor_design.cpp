#include "design/sensor_design.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>

#include "magnetics/film.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

constexpr std::string_view kLengthUm = "a length above 0, in µm (or with um, µm or nm)";
constexpr std::string_view kLengthNm = "a length above 0, in nm (or with nm, um or µm)";
constexpr std::string_view kAngleDeg = "an angle in degrees (or with deg or rad)";
constexpr std::string_view kTooLargeText = "is too large: a number is at most 1.8e308 in its unit";
constexpr std::string_view kTooSmallText = "is too small: a number above 0 is at least 5e-324";
constexpr std::string_view kAngleTooLargeText =
    "is too large: an angle is at most 1e9 deg either way";
static_assert(kMaxAngleDeg == 1e9, "kAngleTooLargeText names the limit");

constexpr std::string_view kField = "a field in kA/m (or with A/m, kA/m, Oe, mT or T)";

// Every parameter, in DesignKey order: the exact model's, the element's (of
// the physical and the micromagnetic model), the physical model's own, the
// micromagnetic model's own, and those of every model.
constexpr std::array<DesignParameterForm, 38> kForms{{
    {DesignKey::kBias, "bias", Scope::kExact, "B", "a decimal number",
     "Angle every sweep pulls toward, in radians"},
    {DesignKey::kRate, "rate", Scope::kExact, "R", "a decimal number from 0 to 1",
     "Fraction of the distance to the bias removed in one sweep"},
    {DesignKey::kSweeps, "sweeps", Scope::kExact, "N", "an odd whole number from 1 to 2147483647",
     "Number of biased sweeps (pairs A to B, B to A, and one more)"},
    {DesignKey::kRows, "rows", Scope::kExact, "R", "a whole number from 3 to 4096", "Grid rows"},
    {DesignKey::kCols, "cols", Scope::kExact, "C", "a whole number from 3 to 4096", "Grid columns"},
    {DesignKey::kBase, "base", Scope::kExact, "B", "a decimal number above 0",
     "Resistivity at cos^2 = 0"},
    {DesignKey::kAmr, "amr", Scope::kExact, "A", "a decimal number, base + amr above 0",
     "AMR ratio: resistivity added at cos^2 = 1"},
    {DesignKey::kTrackWidth, "track-width", Scope::kElement, "W", kLengthUm,
     "Physical and micromagnetic models: the element's width along the track, the current's "
     "direction"},
    {DesignKey::kStripeHeight, "stripe-height", Scope::kElement, "H", kLengthUm,
     "Physical and micromagnetic models: the element's height from the air-bearing edge, where "
     "the field enters"},
    {DesignKey::kThickness, "thickness", Scope::kElement, "T", kLengthNm,
     "Physical and micromagnetic models: the film's thickness"},
    {DesignKey::kDecayLength, "decay-length", Scope::kPhysical, "L", kLengthUm,
     "Physical model: how far the edges' angles reach into the element"},
    {DesignKey::kBiasAngle, "bias-angle", Scope::kPhysical, "A", kAngleDeg,
     "Physical model: the angle the bias sets, from the track direction"},
    {DesignKey::kMaxAngle, "max-angle", Scope::kPhysical, "A", kAngleDeg,
     "Physical model: the angle at the air-bearing edge at full field"},
    {DesignKey::kResistivity, "resistivity", Scope::kElement, "RHO",
     "a decimal number above 0, in µΩ·cm (or with µΩ·cm)",
     "Physical and micromagnetic models: the film's resistivity across the magnetization"},
    {DesignKey::kAmrRatio, "amr-ratio", Scope::kElement, "A",
     "a decimal number above -100, in % (or with %)",
     "Physical and micromagnetic models: the AMR ratio, the resistivity added along the "
     "magnetization"},
    {DesignKey::kCell, "cell", Scope::kElement, "D", kLengthUm,
     "Physical and micromagnetic models: the mesh size"},
    {DesignKey::kCurrentAngle, "current-angle", Scope::kElement, "DEG", kAngleDeg,
     "Physical and micromagnetic models: barber poles as the current turned by this angle"},
    {DesignKey::kStripeAngle, "stripe-angle", Scope::kElement, "DEG", kAngleDeg,
     "Physical and micromagnetic models: shorting stripes at this angle from the track "
     "direction"},
    {DesignKey::kStripePitch, "stripe-pitch", Scope::kElement, "P", kLengthUm,
     "Physical and micromagnetic models: the distance between neighbouring stripes, across "
     "them"},
    {DesignKey::kStripeWidth, "stripe-width", Scope::kElement, "W", kLengthUm,
     "Physical and micromagnetic models: the width of a stripe, across it"},
    {DesignKey::kStripeRatio, "stripe-ratio", Scope::kElement, "K", "a decimal number above 0",
     "Physical and micromagnetic models: a stripe's conductivity over the film's"},
    {DesignKey::kMs, "ms", Scope::kMicromagnetic, "MS",
     "a magnetization above 0, in kA/m (or with A/m, kA/m, mT or T)",
     "Micromagnetic model: the saturation magnetization Ms"},
    {DesignKey::kExchange, "exchange", Scope::kMicromagnetic, "A",
     "a decimal number of 0 or above, in pJ/m (or with J/m or pJ/m)",
     "Micromagnetic model: the exchange stiffness A"},
    {DesignKey::kAnisotropy, "anisotropy", Scope::kMicromagnetic, "KU",
     "a decimal number in J/m³ (or with J/m3, J/m³, kJ/m3 or MJ/m3)",
     "Micromagnetic model: the uniaxial anisotropy Ku1 along the easy axis"},
    {DesignKey::kEasyAxis, "easy-axis", Scope::kMicromagnetic, "AXIS",
     "an angle in degrees from the track (or with deg or rad), or a vector x,y,z",
     "Micromagnetic model: the anisotropy's easy axis, in the plane from the track, or a "
     "vector"},
    {DesignKey::kDamping, "damping", Scope::kMicromagnetic, "ALPHA",
     "a decimal number of 0 or above", "Micromagnetic model: the Gilbert damping alpha"},
    {DesignKey::kFieldAngle, "field-angle", Scope::kMicromagnetic, "DEG", kAngleDeg,
     "Micromagnetic model: the media field's direction from the track (90: across it, as it "
     "enters at the air-bearing edge)"},
    {DesignKey::kFieldDecay, "field-decay", Scope::kMicromagnetic, "L", kLengthUm,
     "Micromagnetic model: the media field decays as exp(-y/L) from the air-bearing edge "
     "(uniform without it)"},
    {DesignKey::kBiasField, "bias-field", Scope::kMicromagnetic, "H",
     "a field vector x,y or x,y,z in kA/m (or with A/m, kA/m, Oe, mT or T)",
     "Micromagnetic model: a uniform bias field"},
    {DesignKey::kHardBias, "hard-bias", Scope::kMicromagnetic, "MR",
     "a magnetization of 0 or above, in kA/m (or with A/m, kA/m, mT or T)",
     "Micromagnetic model: the remanence of hard-bias magnets at both track ends, along the "
     "track (0: none)"},
    {DesignKey::kHardBiasLength, "hard-bias-length", Scope::kMicromagnetic, "L", kLengthUm,
     "Micromagnetic model: each hard-bias magnet's length along the track"},
    {DesignKey::kHardBiasGap, "hard-bias-gap", Scope::kMicromagnetic, "G",
     "a length of 0 or above, in µm (or with um, µm or nm)",
     "Micromagnetic model: the gap between each hard-bias magnet and the element"},
    {DesignKey::kFrom, "from", Scope::kMicromagnetic, "H", kField,
     "Micromagnetic model: the field the curve starts at"},
    {DesignKey::kTo, "to", Scope::kMicromagnetic, "H", kField,
     "Micromagnetic model: the field the curve turns at (or ends at, with one branch)"},
    {DesignKey::kBranches, "branches", Scope::kMicromagnetic, "B", "one of up, down or both",
     "Micromagnetic model: the field rising, falling, or both branches of the loop"},
    {DesignKey::kWindow, "window", Scope::kPhysical, "W", "a decimal number above 0 up to 1",
     "Physical model: the non-linearity's window around zero field, a fraction of full field"},
    {DesignKey::kResistance, "resistance", Scope::kBoth, "METHOD", "one of bounds or current",
     "bounds: the mean of the series and parallel bounds (the exact model's default); current: "
     "the current flow through the element (the physical and micromagnetic models' default)"},
    {DesignKey::kPoints, "points", Scope::kBoth, "N", "a whole number from 2 to 10001",
     "Field steps of the metrics: from 0 to 1 (exact model) or from -1 to 1 (physical model)"},
}};

static_assert([] {
    for (std::size_t k = 0; k < kForms.size(); ++k) {
        if (static_cast<std::size_t>(kForms[k].key) != k) return false;
    }
    return true;
}());

// A whole number from low to high, as the run parameters read it.
Checked<DesignValue> WholeValue(std::string_view text, int low, int high) {
    const Checked<int> value = WholeFromText(text, low, high, kParameterWhole);
    if (!value.ok()) return Refusal{value.Reason()};
    return DesignValue{value.Value()};
}

Checked<DesignValue> SingleValue(const Checked<float>& value) {
    if (!value.ok()) return Refusal{value.Reason()};
    return DesignValue{value.Value()};
}

// A value of one of the exact model's parameters, or of points.
Checked<DesignValue> ExactValue(DesignKey key, std::string_view text) {
    switch (key) {
        case DesignKey::kRate: {
            const Checked<float> rate = SingleFromText(text, kParameterDecimal);
            return SingleValue(rate.ok() ? InRange(rate.Value(), 0.0f, 1.0f) : rate);
        }
        case DesignKey::kSweeps: {
            Checked<DesignValue> sweeps = WholeValue(text, 1, INT_MAX);
            if (sweeps.ok() && std::get<int>(sweeps.Value()) % 2 == 0) return Refusal{"is not odd"};
            return sweeps;
        }
        case DesignKey::kRows:
        case DesignKey::kCols:
            return WholeValue(text, kMinGridSize, kMaxGridSize);
        case DesignKey::kBase: {
            const Checked<float> base = SingleFromText(text, kParameterDecimal);
            if (base.ok() && !(base.Value() > 0)) return Refusal{"is not above 0"};
            return SingleValue(base);
        }
        case DesignKey::kPoints:
            return WholeValue(text, kMinPoints, kMaxPoints);
        default:  // bias, amr
            return SingleValue(SingleFromText(text, kParameterDecimal));
    }
}

void ApplyExact(Design& e, DesignKey key, const DesignValue& value) {
    const auto single = [&value] { return std::get<float>(value); };
    const auto whole = [&value] { return std::get<int>(value); };
    switch (key) {
        case DesignKey::kBias:
            e.bias = single();
            return;
        case DesignKey::kRate:
            e.rate = single();
            return;
        case DesignKey::kSweeps:
            e.sweeps = whole();
            return;
        case DesignKey::kRows:
            e.rows = whole();
            return;
        case DesignKey::kCols:
            e.cols = whole();
            return;
        case DesignKey::kBase:
            e.base = single();
            return;
        default:  // amr
            e.amr = single();
            return;
    }
}

enum class Unit { kMicrometre, kNanometre, kDegree, kPercent, kMicrohmCentimetre, kNone };

Unit UnitOf(DesignKey key) {
    switch (key) {
        case DesignKey::kTrackWidth:
        case DesignKey::kStripeHeight:
        case DesignKey::kDecayLength:
        case DesignKey::kCell:
        case DesignKey::kStripePitch:
        case DesignKey::kStripeWidth:
            return Unit::kMicrometre;
        case DesignKey::kFieldDecay:
        case DesignKey::kHardBiasLength:
        case DesignKey::kHardBiasGap:
            return Unit::kMicrometre;
        case DesignKey::kThickness:
            return Unit::kNanometre;
        case DesignKey::kBiasAngle:
        case DesignKey::kMaxAngle:
        case DesignKey::kCurrentAngle:
        case DesignKey::kStripeAngle:
        case DesignKey::kFieldAngle:
        case DesignKey::kEasyAxis:
            return Unit::kDegree;
        case DesignKey::kAmrRatio:
            return Unit::kPercent;
        case DesignKey::kResistivity:
            return Unit::kMicrohmCentimetre;
        default:
            return Unit::kNone;
    }
}

bool IsUnitByte(unsigned char c) {
    // Letters, '%', and the bytes of "µ" (C2 B5), "μ" (CE BC), "Ω" (CE A9)
    // and "·" (C2 B7).
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%' || c >= 0x80;
}

// A suffix with the Greek mu (U+03BC) for the micro sign (U+00B5), which
// keyboards give alike.
std::string MicroSign(std::string_view suffix) {
    std::string text(suffix);
    for (std::size_t at = text.find("\xCE\xBC"); at != std::string::npos;
         at = text.find("\xCE\xBC"))
        text.replace(at, 2, "\xC2\xB5");
    return text;
}

// The value of `number` given with `suffix`, in the unit of the option, or
// nullopt when the suffix is not a unit of the option's kind.
std::optional<double> InOptionUnit(double number, std::string_view given, Unit unit) {
    if (given.empty()) return number;
    const std::string suffix = MicroSign(given);
    const bool micro = suffix == "um" || suffix == "µm";
    switch (unit) {
        case Unit::kMicrometre:
            if (micro) return number;
            if (suffix == "nm") return number / 1000;
            return std::nullopt;
        case Unit::kNanometre:
            if (suffix == "nm") return number;
            if (micro) return number * 1000;
            return std::nullopt;
        case Unit::kMicrohmCentimetre:
            if (suffix == "µΩ·cm") return number;
            return std::nullopt;
        case Unit::kDegree:
            if (suffix == "deg") return number;
            if (suffix == "rad") return number * (180 / std::numbers::pi);
            return std::nullopt;
        case Unit::kPercent:
            if (suffix == "%") return number;
            return std::nullopt;
        case Unit::kNone:
            return std::nullopt;
    }
    return std::nullopt;
}

constexpr DecimalForm kPhysicalDecimal{.plus = true};

Checked<DesignValue> PhysicalValue(const DesignParameterForm& form, std::string_view text) {
    const Refusal refused{"is not " + std::string(form.valid_form)};
    std::size_t end = text.size();
    while (end > 0 && IsUnitByte(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string_view number = text.substr(0, end);
    const std::string_view suffix = text.substr(end);
    while (!suffix.empty() && !number.empty() && number.back() == ' ')
        number.remove_suffix(1);
    const Checked<double> parsed = DoubleFromText(number, kPhysicalDecimal);
    if (!parsed.ok()) {
        // A number beyond what a double holds is named as too large or too
        // small, not as no number at all.
        if (parsed.Reason() == kNotADecimalNumber) return refused;
        const bool tiny = DoubleFromText(number, {.plus = true, .tiny_to_zero = true}).ok();
        return Refusal{tiny ? std::string(kTooSmallText) : std::string(kTooLargeText)};
    }
    const std::optional<double> value = InOptionUnit(parsed.Value(), suffix, UnitOf(form.key));
    if (!value) return refused;
    if (!std::isfinite(*value)) return Refusal{std::string(kTooLargeText)};
    const double v = *value;
    switch (form.key) {
        case DesignKey::kAmrRatio:
            if (!(v > -100)) return refused;
            break;
        case DesignKey::kWindow:
            if (!(v > 0 && v <= 1)) return refused;
            break;
        case DesignKey::kBiasAngle:
        case DesignKey::kMaxAngle:
        case DesignKey::kCurrentAngle:
        case DesignKey::kStripeAngle:
        case DesignKey::kFieldAngle:
        case DesignKey::kEasyAxis: {
            if (std::fabs(v * (std::numbers::pi / 180)) > kMaxAngleRad)
                return Refusal{std::string(kAngleTooLargeText)};
            break;
        }
        case DesignKey::kHardBiasGap:
        case DesignKey::kDamping:
            if (!(v >= 0)) return refused;
            break;
        default:
            if (!(v > 0)) return refused;
    }
    return DesignValue{v};
}

// A unit suffix of the micromagnetic model's kinds and what one of it is in
// the option's unit; each kind's longer suffixes first, so "kA/m" is not
// read as "A/m".
struct Suffix {
    std::string_view text;
    double factor;
};
constexpr double kMu0 = magnetics::kMu0;
constexpr double kOersted = 1 / (4 * std::numbers::pi);  // kA/m
constexpr Suffix kFieldSuffixes[] = {
    {"kA/m", 1}, {"A/m", 1e-3}, {"Oe", kOersted}, {"mT", 1e-6 / kMu0}, {"T", 1e-3 / kMu0}};
constexpr Suffix kMagnetizationSuffixes[] = {
    {"kA/m", 1}, {"A/m", 1e-3}, {"mT", 1e-6 / kMu0}, {"T", 1e-3 / kMu0}};
constexpr Suffix kExchangeSuffixes[] = {{"pJ/m", 1}, {"J/m", 1e12}};
constexpr Suffix kEnergyDensitySuffixes[] = {{"kJ/m³", 1e3}, {"MJ/m³", 1e6}, {"kJ/m3", 1e3},
                                             {"MJ/m3", 1e6}, {"J/m³", 1},    {"J/m3", 1}};

std::span<const Suffix> SuffixesOf(DesignKey key) {
    switch (key) {
        case DesignKey::kFrom:
        case DesignKey::kTo:
        case DesignKey::kBiasField:
            return kFieldSuffixes;
        case DesignKey::kMs:
        case DesignKey::kHardBias:
            return kMagnetizationSuffixes;
        case DesignKey::kExchange:
            return kExchangeSuffixes;
        case DesignKey::kAnisotropy:
            return kEnergyDensitySuffixes;
        default:
            return {};
    }
}

// `text` without its unit suffix (and the spaces before it) and the factor
// of that unit; a factor of 1 without a suffix.
std::pair<std::string_view, double> WithoutSuffix(std::string_view text,
                                                  std::span<const Suffix> suffixes) {
    for (const Suffix& suffix : suffixes) {
        if (text.size() > suffix.text.size() && text.ends_with(suffix.text)) {
            text.remove_suffix(suffix.text.size());
            while (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
            return {text, suffix.factor};
        }
    }
    return {text, 1};
}

// Two or three numbers apart by commas or spaces, in the option's unit.
std::optional<Vector3> VectorOf(std::string_view text, double factor) {
    Vector3 v{0, 0, 0};
    int count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(", ", at);
        const std::string_view part = text.substr(at, end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (part.empty()) {
            // Spaces around a comma, or a comma with nothing before it.
            if (end != std::string_view::npos && text[end] == ' ') continue;
            return std::nullopt;
        }
        if (count == 3) return std::nullopt;
        const Checked<double> number = DoubleFromText(part, kPhysicalDecimal);
        if (!number.ok()) return std::nullopt;
        v[static_cast<std::size_t>(count++)] = number.Value() * factor;
    }
    if (count < 2 || text.back() == ',') return std::nullopt;
    for (const double c : v) {
        if (!std::isfinite(c)) return std::nullopt;
    }
    return v;
}

Checked<DesignValue> MicromagneticValue(const DesignParameterForm& form, std::string_view text) {
    const Refusal refused{"is not " + std::string(form.valid_form)};
    const DesignKey key = form.key;
    if (key == DesignKey::kBranches) {
        if (text == "up") return DesignValue{micromagnetic::Branches::kUp};
        if (text == "down") return DesignValue{micromagnetic::Branches::kDown};
        if (text == "both") return DesignValue{micromagnetic::Branches::kBoth};
        return refused;
    }
    if (key == DesignKey::kEasyAxis) {
        // An angle, else a vector of any length but 0.
        if (const Checked<DesignValue> angle = PhysicalValue(form, text); angle.ok()) return angle;
        const std::optional<Vector3> v = VectorOf(text, 1);
        if (!v || ((*v)[0] == 0 && (*v)[1] == 0 && (*v)[2] == 0)) return refused;
        return DesignValue{*v};
    }
    const auto [number, factor] = WithoutSuffix(text, SuffixesOf(key));
    if (key == DesignKey::kBiasField) {
        const std::optional<Vector3> v = VectorOf(number, factor);
        if (!v) return refused;
        return DesignValue{*v};
    }
    const Checked<double> parsed = DoubleFromText(number, kPhysicalDecimal);
    if (!parsed.ok()) return refused;
    const double v = parsed.Value() * factor;
    if (!std::isfinite(v)) return refused;
    switch (key) {
        case DesignKey::kMs:
            if (!(v > 0)) return refused;
            break;
        case DesignKey::kExchange:
        case DesignKey::kHardBias:
            if (!(v >= 0)) return refused;
            break;
        default:
            break;
    }
    return DesignValue{v};
}

bool IsMagneticKind(DesignKey key) {
    return key == DesignKey::kBranches || key == DesignKey::kEasyAxis || !SuffixesOf(key).empty();
}

void ApplyMicromagnetic(MicromagneticInputs& m, DesignKey key, const DesignValue& value) {
    const auto number = [&value] { return std::get<double>(value); };
    switch (key) {
        case DesignKey::kMs:
            m.ms_ka_m = number();
            return;
        case DesignKey::kExchange:
            m.exchange_pj_m = number();
            return;
        case DesignKey::kAnisotropy:
            m.anisotropy_j_m3 = number();
            return;
        case DesignKey::kEasyAxis:
            if (std::holds_alternative<Vector3>(value)) {
                m.easy_axis_deg.reset();
                m.easy_axis = std::get<Vector3>(value);
            } else {
                m.easy_axis_deg = number();
            }
            return;
        case DesignKey::kDamping:
            m.damping = number();
            return;
        case DesignKey::kFieldAngle:
            m.field_angle_deg = number();
            return;
        case DesignKey::kFieldDecay:
            m.field_decay_um = number();
            return;
        case DesignKey::kBiasField:
            m.bias_field_ka_m = std::get<Vector3>(value);
            return;
        case DesignKey::kHardBias:
            m.hard_bias_ka_m = number();
            return;
        case DesignKey::kHardBiasLength:
            m.hard_bias_length_um = number();
            return;
        case DesignKey::kHardBiasGap:
            m.hard_bias_gap_um = number();
            return;
        case DesignKey::kFrom:
            m.from_ka_m = number();
            return;
        case DesignKey::kTo:
            m.to_ka_m = number();
            return;
        case DesignKey::kBranches:
            m.branches = std::get<micromagnetic::Branches>(value);
            return;
        default:
            return;
    }
}

// Sets a parameter of the physical model's element; false for a key of
// another kind.
bool ApplyPhysical(PhysicalInputs& p, DesignKey key, const DesignValue& value) {
    const auto number = [&value] { return std::get<double>(value); };
    switch (key) {
        case DesignKey::kTrackWidth:
            p.track_width_um = number();
            return true;
        case DesignKey::kStripeHeight:
            p.stripe_height_um = number();
            return true;
        case DesignKey::kThickness:
            p.thickness_nm = number();
            return true;
        case DesignKey::kDecayLength:
            p.decay_length_um = number();
            return true;
        case DesignKey::kBiasAngle:
            p.bias_angle_deg = number();
            return true;
        case DesignKey::kMaxAngle:
            p.max_angle_deg = number();
            return true;
        case DesignKey::kResistivity:
            p.resistivity_uohm_cm = number();
            return true;
        case DesignKey::kAmrRatio:
            p.amr_ratio_percent = number();
            return true;
        case DesignKey::kCell:
            p.cell_um = number();
            return true;
        case DesignKey::kCurrentAngle:
            p.current_angle_deg = number();
            return true;
        case DesignKey::kStripeAngle:
            p.stripes = true;
            p.stripe_angle_deg = number();
            return true;
        case DesignKey::kStripePitch:
            p.stripes = true;
            p.stripe_pitch_um = number();
            return true;
        case DesignKey::kStripeWidth:
            p.stripes = true;
            p.stripe_width_um = number();
            return true;
        case DesignKey::kStripeRatio:
            p.stripes = true;
            p.stripe_ratio = number();
            return true;
        default:
            return false;
    }
}

void Apply(SensorDesign& d, DesignKey key, const DesignValue& value) {
    switch (key) {
        case DesignKey::kBias:
        case DesignKey::kRate:
        case DesignKey::kSweeps:
        case DesignKey::kRows:
        case DesignKey::kCols:
        case DesignKey::kBase:
        case DesignKey::kAmr:
            ApplyExact(d.exact, key, value);
            return;
        case DesignKey::kPoints:
            d.points = std::get<int>(value);
            return;
        case DesignKey::kResistance:
            d.resistance = std::get<ResistanceMethod>(value);
            return;
        case DesignKey::kWindow:
            d.window = std::get<double>(value);
            return;
        default:
            if (!ApplyPhysical(d.physical, key, value))
                ApplyMicromagnetic(d.micromagnetic, key, value);
            return;
    }
}

// "1.5 µm", "0.4 µm".
std::string Micrometres(double um) {
    return MessageNumberText(um) + " µm";
}

// Bytes in GiB to three digits ("2.81 GiB", "12.3 GiB"), whatever the
// locale.
std::string Gibibytes(std::size_t bytes) {
    const double gib = static_cast<double>(bytes) / (1 << 30);
    const int decimals = gib < 9.995 ? 2 : gib < 99.95 ? 1 : 0;
    return FixedText(gib, decimals) + " GiB";
}

// The smallest cell at which the design's mesh fits the memory budget, to
// three digits rounded up (it fits), in µm; 0 when none does.
double SmallestCellThatFits(PhysicalDesign design) {
    const auto fits = [&design](double cell_m) {
        design.cell = cell_m;
        return EstimatedBytes(design, MeshOf(design)) <= kMemoryBudgetBytes;
    };
    double low = design.cell;  // too small
    double high = std::min(design.track_width, design.stripe_height) / 2;
    if (!fits(high)) return 0;
    for (int step = 0; step < 80 && high - low > 1e-6 * high; ++step) {
        const double middle = 0.5 * (low + high);
        (fits(middle) ? high : low) = middle;
    }
    const double um = high * 1e6;
    // Three significant digits, up: ceil(um 10^k) / 10^k, 10^k exact.
    const double k = 2 - std::floor(std::log10(um));
    double rounded = k >= 0 ? std::ceil(um * std::pow(10.0, k)) / std::pow(10.0, k)
                            : std::ceil(um / std::pow(10.0, -k)) * std::pow(10.0, -k);
    if (!fits(rounded * 1e-6)) rounded = um;
    return rounded;
}

// "the film's resistance of 4e-298 Ω is below 1e-250 Ω, ...": `what` with
// its value when it is a number.
std::string ScaleText(std::string_view what, double value, std::string_view unit) {
    const bool large = !(value < kMaxScale);
    std::string text(what);
    if (std::isfinite(value) && value > 0)
        text += " of " + MessageNumberText(value) + " " + std::string(unit);
    return text + " is " +
           (large ? "above " + MessageNumberText(kMaxScale)
                  : "below " + MessageNumberText(kMinScale)) +
           " " + std::string(unit) + ", beyond what a result can hold";
}

std::string FaultText(const SensorDesign& d, PhysicalDesignFault fault,
                      const std::function<std::string(std::string_view)>& named);

// The element's own checks, of the physical and the micromagnetic model: its
// barber poles given once, the cell against the sides and the cells along a
// side.
std::string ElementProblem(const PhysicalInputs& p,
                           const std::function<std::string(std::string_view)>& named) {
    if (p.stripes && p.current_angle_deg != 0) {
        // Either is the barber pole; both would count it twice.
        return named("current-angle") + " and the stripes (" + named("stripe-angle") + ", " +
               named("stripe-pitch") + ", " + named("stripe-width") + ", " + named("stripe-ratio") +
               "): a turned current and explicit stripes are both the barber poles; give one of "
               "them";
    }
    const auto both = [&named](std::string_view a, std::string_view b) {
        return named(a) + " and " + named(b) + ": ";
    };
    if (p.cell_um > p.stripe_height_um / 2) {
        return both("cell", "stripe-height") + "a cell of " + Micrometres(p.cell_um) +
               " is above half the stripe height of " + Micrometres(p.stripe_height_um);
    }
    if (p.cell_um > p.track_width_um / 2) {
        return both("cell", "track-width") + "a cell of " + Micrometres(p.cell_um) +
               " is above half the track width of " + Micrometres(p.track_width_um);
    }
    const auto cells = [&p](double side) { return std::round(side / p.cell_um); };
    for (const auto& [name, side, words] :
         {std::tuple{std::string_view("track-width"), p.track_width_um, "the track width"},
          std::tuple{std::string_view("stripe-height"), p.stripe_height_um, "the stripe height"}}) {
        if (cells(side) > kMaxCellsPerSide) {
            return both("cell", name) + "a cell of " + Micrometres(p.cell_um) + " makes " +
                   MessageNumberText(cells(side)) + " cells along " + words + " (" +
                   Micrometres(side) + "), more than " + std::to_string(kMaxCellsPerSide);
        }
    }
    return {};
}

std::string PhysicalProblem(const SensorDesign& d,
                            const std::function<std::string(std::string_view)>& named) {
    if (std::string problem = ElementProblem(d.physical, named); !problem.empty()) return problem;
    return FaultText(d, CheckPhysicalDesign(d.Physical()), named);
}

// The memory fault: the mesh's estimate against the budget, and the
// smallest cell that fits.
std::string MemoryFaultText(const PhysicalDesign& physical,
                            const std::function<std::string(std::string_view)>& named) {
    const Mesh mesh = MeshOf(physical);
    const std::size_t bytes = EstimatedBytes(physical, mesh);
    const double smallest = SmallestCellThatFits(physical);
    return named("cell") + ": the mesh of " + std::to_string(mesh.rows) + " x " +
           std::to_string(mesh.cols) + " nodes needs about " + Gibibytes(bytes) +
           (physical.resistance == ResistanceMethod::kCurrent ? " with current flow"
                                                              : " with the bounds") +
           ", more than the budget of " + Gibibytes(kMemoryBudgetBytes) +
           (smallest > 0 ? "; the smallest cell that fits is " + MessageNumberText(smallest) + " µm"
                         : "; no cell fits");
}

// A value above 0 in its option's unit that is 0 in SI units; "" when none
// is.
std::string ZeroInSiText(const SensorDesign& d, const PhysicalDesign& physical,
                         const std::function<std::string(std::string_view)>& named) {
    const std::pair<DesignKey, double> values[] = {
        {DesignKey::kTrackWidth, physical.track_width},
        {DesignKey::kStripeHeight, physical.stripe_height},
        {DesignKey::kThickness, physical.thickness},
        {DesignKey::kCell, physical.cell},
        {DesignKey::kDecayLength, physical.decay_length},
        {DesignKey::kResistivity, physical.resistivity},
        {DesignKey::kStripePitch, physical.stripes ? physical.stripes->pitch : 1.0},
        {DesignKey::kStripeRatio, physical.stripes ? physical.stripes->ratio : 1.0},
    };
    for (const auto& [key, value] : values) {
        if (!(value > 0)) {
            return named(DesignParameterOf(key).name) + ": " + DesignText(d, key) + " " +
                   std::string(DesignUnit(key)) + " is too small: it is 0 in SI units";
        }
    }
    return {};
}

// The conductivities' contrast, naming the ratios at fault.
std::string ContrastFaultText(const PhysicalDesign& physical,
                              const std::function<std::string(std::string_view)>& named) {
    const bool film =
        1 + physical.amr_ratio > kMaxContrast || 1 / (1 + physical.amr_ratio) > kMaxContrast;
    const std::string names = !physical.stripes ? named("amr-ratio")
                              : film ? named("amr-ratio") + " and " + named("stripe-ratio")
                                     : named("stripe-ratio");
    return names + ": the film along and across the magnetization" +
           (physical.stripes ? " and the stripes" : "") + " conduct within a factor of " +
           MessageNumberText(ConductivityContrast(physical)) + ", more than the " +
           MessageNumberText(kMaxContrast) + " the current flow can resolve";
}

// What a fault of the design's says, naming the parameters at fault.
std::string FaultText(const SensorDesign& d, PhysicalDesignFault fault,
                      const std::function<std::string(std::string_view)>& named) {
    const PhysicalInputs& p = d.physical;
    const auto both = [&named](std::string_view a, std::string_view b) {
        return named(a) + " and " + named(b) + ": ";
    };
    const PhysicalDesign physical = d.Physical();
    using enum PhysicalDesignFault;
    switch (fault) {
        case kNone:
            return {};
        case kMemory:
            return MemoryFaultText(physical, named);
        case kSize:
        case kDecayLength:
        case kResistivity:
        case kStripes:
            if (std::string text = ZeroInSiText(d, physical, named); !text.empty()) return text;
            break;
        case kAngleTooLarge: {
            const std::pair<std::string_view, double> angles[] = {
                {"bias-angle", physical.bias_angle},
                {"max-angle", physical.max_angle},
                {"current-angle", physical.current_angle},
                {"stripe-angle", physical.stripes ? physical.stripes->angle : 0.0},
            };
            for (const auto& [name, angle] : angles) {
                if (std::fabs(angle) > kMaxAngleRad)
                    return named(name) + ": " + std::string(kAngleTooLargeText);
            }
            break;
        }
        case kDecayTooShort:
            return both("decay-length", "cell") + "a decay length of " +
                   MessageNumberText(p.decay_length_um) + " µm is under " +
                   MessageNumberText(kMinDecayCells) + " of the cell (" + Micrometres(p.cell_um) +
                   "): too short to compute with";
        case kContrast:
            return ContrastFaultText(physical, named);
        case kResistanceScale:
            return both("resistivity", "thickness") +
                   ScaleText("the film's resistance ρ⊥·W/(Hs·t)", FilmResistanceOhm(physical), "Ω");
        case kDensityScale:
            return both("stripe-height", "thickness") +
                   ScaleText("the current density at 1 mA, 1 mA/(Hs·t),",
                             FilmCurrentDensity(physical), "A/m²");
        case kAmrRatio:
        case kAngle:
        case kCellAboveHalfSide:
        case kTooManyCells:
            break;
    }
    return "the physical design cannot be solved";
}

std::string MicromagneticProblem(const SensorDesign& d,
                                 const std::function<std::string(std::string_view)>& named) {
    if (std::string problem = ElementProblem(d.physical, named); !problem.empty()) return problem;
    if (d.Method() != ResistanceMethod::kCurrent) {
        return named("resistance") +
               " bounds: the micromagnetic model's resistance is the current flow through its "
               "cells";
    }
    const MicromagneticInputs& m = d.micromagnetic;
    if (m.from_ka_m == m.to_ka_m) {
        return named("from") + " and " + named("to") + ": a path needs two fields, both are " +
               ShortestText(m.from_ka_m) + " kA/m";
    }
    const micromagnetic::MicromagneticDesign design = d.Micromagnetic();
    const micromagnetic::ElementMesh mesh = micromagnetic::ElementMeshOf(design);
    const std::size_t bytes = micromagnetic::EstimatedBytes(design, mesh);
    if (bytes > kMemoryBudgetBytes) {
        return named("cell") + ": the mesh of " + std::to_string(mesh.nx) + " x " +
               std::to_string(mesh.ny) + " cells needs about " + Gibibytes(bytes) +
               ", more than the budget of " + Gibibytes(kMemoryBudgetBytes) +
               "; a larger cell fits";
    }
    if (micromagnetic::CheckMicromagneticDesign(design) ==
        micromagnetic::MicromagneticFault::kTooManyCells) {
        return named("hard-bias-length") + " and " + named("hard-bias-gap") +
               ": the magnets and the element together take more than " +
               std::to_string(magnetics::kMaxCellsPerSide) + " cells along the track";
    }
    if (micromagnetic::CheckMicromagneticDesign(design) != micromagnetic::MicromagneticFault::kNone)
        return "the micromagnetic design cannot be solved";
    return {};
}

std::string ExactProblem(const SensorDesign& d,
                         const std::function<std::string(std::string_view)>& named) {
    if (const Checked<void> runs = CheckDesign(d.exact); !runs.ok())
        return named("base") + " and " + named("amr") + ": " + runs.Reason();
    if (d.Method() == ResistanceMethod::kCurrent) {
        const Mesh mesh{d.exact.rows, d.exact.cols, 1, 1};
        const std::size_t bytes = EstimatedBytes(mesh, ResistanceMethod::kCurrent);
        if (bytes > kMemoryBudgetBytes) {
            return named("rows") + " and " + named("cols") + ": current flow on " +
                   std::to_string(mesh.rows) + " x " + std::to_string(mesh.cols) +
                   " nodes needs about " + Gibibytes(bytes) + ", more than the budget of " +
                   Gibibytes(kMemoryBudgetBytes);
        }
    }
    return {};
}

}  // namespace

PhysicalDesign PhysicalDesignOf(const PhysicalInputs& p, ResistanceMethod method) {
    constexpr double kMicro = 1e-6;
    constexpr double kNano = 1e-9;
    constexpr double kDegree = std::numbers::pi / 180;
    PhysicalDesign d;
    d.track_width = p.track_width_um * kMicro;
    d.stripe_height = p.stripe_height_um * kMicro;
    d.thickness = p.thickness_nm * kNano;
    d.decay_length = p.decay_length_um * kMicro;
    d.bias_angle = p.bias_angle_deg * kDegree;
    d.max_angle = p.max_angle_deg * kDegree;
    d.resistivity = p.resistivity_uohm_cm * 1e-8;  // µΩ·cm -> Ω·m
    d.amr_ratio = p.amr_ratio_percent / 100;
    d.cell = p.cell_um * kMicro;
    d.current_angle = p.current_angle_deg * kDegree;
    if (p.stripes) {
        d.stripes = Stripes{.angle = p.stripe_angle_deg * kDegree,
                            .pitch = p.stripe_pitch_um * kMicro,
                            .width = p.stripe_width_um * kMicro,
                            .ratio = p.stripe_ratio};
    }
    d.resistance = method;
    return d;
}

micromagnetic::MicromagneticDesign MicromagneticDesignOf(const PhysicalInputs& element,
                                                         const MicromagneticInputs& m) {
    constexpr double kMicro = 1e-6;
    constexpr double kKilo = 1e3;
    constexpr double kDegree = std::numbers::pi / 180;
    const PhysicalDesign physical = PhysicalDesignOf(element, ResistanceMethod::kCurrent);
    micromagnetic::MicromagneticDesign d;
    d.track_width = physical.track_width;
    d.stripe_height = physical.stripe_height;
    d.thickness = physical.thickness;
    d.cell = physical.cell;
    d.film = FilmOf(physical);
    d.material.ms = m.ms_ka_m * kKilo;
    d.material.exchange = m.exchange_pj_m * 1e-12;
    d.material.anisotropy = m.anisotropy_j_m3;
    if (m.easy_axis_deg) {
        d.material.easy_axis = {std::cos(*m.easy_axis_deg * kDegree),
                                std::sin(*m.easy_axis_deg * kDegree), 0};
    } else {
        d.material.easy_axis = {m.easy_axis[0], m.easy_axis[1], m.easy_axis[2]};
    }
    d.material.damping = m.damping;
    d.field_angle = m.field_angle_deg * kDegree;
    if (m.field_decay_um) d.field_decay = *m.field_decay_um * kMicro;
    d.bias_field = {m.bias_field_ka_m[0] * kKilo, m.bias_field_ka_m[1] * kKilo,
                    m.bias_field_ka_m[2] * kKilo};
    if (m.hard_bias_ka_m > 0) {
        d.hard_bias = micromagnetic::HardBias{.remanence = m.hard_bias_ka_m * kKilo,
                                              .length = m.hard_bias_length_um * kMicro,
                                              .gap = m.hard_bias_gap_um * kMicro};
    }
    return d;
}

micromagnetic::LoopRange SensorDesign::Range() const {
    return micromagnetic::LoopRange{.from = micromagnetic.from_ka_m * 1e3,
                                    .to = micromagnetic.to_ka_m * 1e3,
                                    .points = points,
                                    .branches = micromagnetic.branches};
}

bool InModel(Scope scope, Model model) {
    switch (scope) {
        case Scope::kExact:
            return model == Model::kExact;
        case Scope::kPhysical:
            return model == Model::kPhysical;
        case Scope::kBoth:
            return true;
        case Scope::kElement:
            return model == Model::kPhysical || model == Model::kMicromagnetic;
        case Scope::kMicromagnetic:
            return model == Model::kMicromagnetic;
    }
    return false;
}

std::string_view ModelName(Model model) {
    switch (model) {
        case Model::kExact:
            return "exact";
        case Model::kPhysical:
            return "physical";
        case Model::kMicromagnetic:
            return "micromagnetic";
    }
    return {};
}

std::string_view BranchesName(micromagnetic::Branches branches) {
    switch (branches) {
        case micromagnetic::Branches::kUp:
            return "up";
        case micromagnetic::Branches::kDown:
            return "down";
        case micromagnetic::Branches::kBoth:
            return "both";
    }
    return {};
}

Checked<double> MagneticFieldFromText(std::string_view text) {
    const Checked<DesignValue> value = DesignValueFromText(DesignKey::kFrom, text);
    if (!value.ok()) {
        return Refusal{"is not " + std::string(DesignParameterOf(DesignKey::kFrom).valid_form)};
    }
    return std::get<double>(value.Value()) * 1e3;
}

ResistanceMethod SensorDesign::Method() const {
    if (resistance) return *resistance;
    return model == Model::kExact ? ResistanceMethod::kBounds : ResistanceMethod::kCurrent;
}

std::span<const DesignParameterForm> DesignParameterForms() {
    return kForms;
}

const DesignParameterForm* FindDesignParameter(std::string_view name) {
    for (const DesignParameterForm& form : kForms) {
        if (form.name == name) return &form;
    }
    return nullptr;
}

const DesignParameterForm& DesignParameterOf(DesignKey key) {
    return kForms[static_cast<std::size_t>(key)];
}

std::string_view DesignUnit(DesignKey key) {
    switch (UnitOf(key)) {
        case Unit::kMicrometre:
            return "µm";
        case Unit::kNanometre:
            return "nm";
        case Unit::kDegree:
            return "deg";
        case Unit::kPercent:
            return "%";
        case Unit::kMicrohmCentimetre:
            return "µΩ·cm";
        case Unit::kNone:
            break;
    }
    switch (key) {
        case DesignKey::kMs:
        case DesignKey::kHardBias:
        case DesignKey::kBiasField:
        case DesignKey::kFrom:
        case DesignKey::kTo:
            return "kA/m";
        case DesignKey::kExchange:
            return "pJ/m";
        case DesignKey::kAnisotropy:
            return "J/m³";
        default:
            return "";
    }
}

std::string TextOfSI(DesignKey key, std::string_view decimal) {
    // The micromagnetic model's fields and material in their SI units, a
    // vector's components each; an easy axis given as a vector has no unit.
    switch (key) {
        case DesignKey::kMs:
        case DesignKey::kHardBias:
        case DesignKey::kBiasField:
        case DesignKey::kFrom:
        case DesignKey::kTo:
            return std::string(decimal) + " A/m";
        case DesignKey::kExchange:
            return std::string(decimal) + " J/m";
        case DesignKey::kAnisotropy:
            return std::string(decimal) + " J/m3";
        case DesignKey::kEasyAxis:
            if (decimal.find(' ') != std::string_view::npos) return std::string(decimal);
            break;
        default:
            break;
    }
    switch (UnitOf(key)) {
        case Unit::kMicrometre:
            return ScaledDecimalText(decimal, 6);
        case Unit::kNanometre:
            return ScaledDecimalText(decimal, 9);
        case Unit::kDegree:
            return std::string(decimal) + " rad";
        case Unit::kPercent:
            return ScaledDecimalText(decimal, 2);
        case Unit::kMicrohmCentimetre:
            return ScaledDecimalText(decimal, 8);  // Ω·m to µΩ·cm
        case Unit::kNone:
            break;
    }
    return std::string(decimal);
}

std::string_view SIUnit(DesignKey key) {
    switch (key) {
        case DesignKey::kMs:
        case DesignKey::kHardBias:
        case DesignKey::kBiasField:
        case DesignKey::kFrom:
        case DesignKey::kTo:
            return "A/m";
        case DesignKey::kExchange:
            return "J/m";
        case DesignKey::kAnisotropy:
            return "J/m³";
        default:
            break;
    }
    switch (UnitOf(key)) {
        case Unit::kMicrometre:
        case Unit::kNanometre:
            return "m";
        case Unit::kDegree:
            return "rad";
        case Unit::kMicrohmCentimetre:
            return "Ω·m";
        case Unit::kPercent:
        case Unit::kNone:
            break;
    }
    return "";
}

std::string_view MethodName(ResistanceMethod method) {
    return method == ResistanceMethod::kCurrent ? "current" : "bounds";
}

std::string OptionName(std::string_view name) {
    return "--" + std::string(name);
}

Checked<DesignValue> DesignValueFromText(DesignKey key, std::string_view text) {
    const DesignParameterForm& form = DesignParameterOf(key);
    if (form.scope == Scope::kExact || key == DesignKey::kPoints) {
        return ExactValue(key, text);
    }
    if (key == DesignKey::kResistance) {
        if (text == "bounds") return DesignValue{ResistanceMethod::kBounds};
        if (text == "current") return DesignValue{ResistanceMethod::kCurrent};
        return Refusal{"is not " + std::string(form.valid_form)};
    }
    if (IsMagneticKind(key)) return MicromagneticValue(form, text);
    return PhysicalValue(form, text);
}

Checked<void> DesignReader::Set(DesignKey key, std::string_view text) {
    const Checked<DesignValue> value = DesignValueFromText(key, text);
    if (!value.ok()) return Refusal{value.Reason()};
    SetValue(key, value.Value());
    return {};
}

void DesignReader::SetValue(DesignKey key, const DesignValue& value) {
    given_.emplace_back(key, value);
}

Checked<SensorDesign> DesignReader::FilmDesign(
    const std::function<std::string(std::string_view)>& named) const {
    SensorDesign design;
    design.model = Model::kPhysical;
    for (const auto& [key, value] : given_)
        Apply(design, key, value);
    if (const std::string problem = FaultText(design, CheckFilm(design.Physical()), named);
        !problem.empty())
        return Refusal{problem};
    return design;
}

bool DesignReader::Given(DesignKey key) const {
    return std::any_of(given_.begin(), given_.end(),
                       [key](const auto& given) { return given.first == key; });
}

Checked<Model> ModelOfParameters(std::span<const DesignParameterForm* const> forms,
                                 const std::function<std::string(std::string_view)>& named,
                                 std::string_view verb) {
    // The first parameter of the exact model, of the physical model (its
    // own or the element's), of the physical model alone, and of the
    // micromagnetic model alone.
    const DesignParameterForm* exact = nullptr;
    const DesignParameterForm* sensor = nullptr;
    const DesignParameterForm* physical = nullptr;
    const DesignParameterForm* magnetic = nullptr;
    const auto first = [](const DesignParameterForm*& slot, const DesignParameterForm* form) {
        if (slot == nullptr) slot = form;
    };
    for (const DesignParameterForm* form : forms) {
        if (form->scope == Scope::kExact) first(exact, form);
        if (form->scope == Scope::kPhysical || form->scope == Scope::kElement) first(sensor, form);
        if (form->scope == Scope::kPhysical) first(physical, form);
        if (form->scope == Scope::kMicromagnetic) first(magnetic, form);
    }
    const auto two = [&](const DesignParameterForm* a, std::string_view model_a,
                         const DesignParameterForm* b, std::string_view model_b) {
        return Refusal{named(a->name) + " is a parameter of the " + std::string(model_a) +
                       " model and " + named(b->name) + " one of the " + std::string(model_b) +
                       " model; " + std::string(verb) + " parameters of one model"};
    };
    if (physical != nullptr && magnetic != nullptr)
        return two(physical, "physical", magnetic, "micromagnetic");
    if (exact != nullptr && magnetic != nullptr)
        return two(exact, "exact", magnetic, "micromagnetic");
    if (exact != nullptr && sensor != nullptr) return two(exact, "exact", sensor, "physical");
    if (magnetic != nullptr) return Model::kMicromagnetic;
    if (sensor != nullptr) return Model::kPhysical;
    return Model::kExact;
}

Checked<SensorDesign> DesignReader::Design(
    const std::function<std::string(std::string_view)>& named) const {
    SensorDesign design;
    std::vector<const DesignParameterForm*> forms;
    for (const auto& [key, value] : given_) {
        forms.push_back(&DesignParameterOf(key));
        Apply(design, key, value);
    }
    const Checked<Model> model = ModelOfParameters(forms, named);
    if (!model.ok()) return Refusal{model.Reason()};
    design.model = model.Value();
    if (const Checked<void> runs = CheckSensorDesign(design, named); !runs.ok())
        return Refusal{runs.Reason()};
    return design;
}

Checked<void> CheckSensorDesign(const SensorDesign& design,
                                const std::function<std::string(std::string_view)>& named) {
    std::string problem;
    switch (design.model) {
        case Model::kPhysical:
            problem = PhysicalProblem(design, named);
            break;
        case Model::kMicromagnetic:
            problem = MicromagneticProblem(design, named);
            break;
        case Model::kExact:
            problem = ExactProblem(design, named);
            break;
    }
    if (!problem.empty()) return Refusal{problem};
    return {};
}

Checked<void> CheckMetricsRange(const SensorDesign& design,
                                const std::function<std::string(std::string_view)>& named) {
    if (design.model != Model::kMicromagnetic) return {};
    const MicromagneticInputs& m = design.micromagnetic;
    if (std::min(m.from_ka_m, m.to_ka_m) <= 0 && std::max(m.from_ka_m, m.to_ka_m) >= 0) return {};
    return Refusal{named("from") + " and " + named("to") +
                   ": the figures are read at zero field, and " + ShortestText(m.from_ka_m) +
                   " to " + ShortestText(m.to_ka_m) + " kA/m does not reach it"};
}

namespace {

// "5 0 0": the components apart by spaces, so the text is one CSV cell.
std::string VectorText(const Vector3& v) {
    return ShortestText(v[0]) + ' ' + ShortestText(v[1]) + ' ' + ShortestText(v[2]);
}

std::string MicromagneticText(const MicromagneticInputs& m, DesignKey key) {
    switch (key) {
        case DesignKey::kMs:
            return ShortestText(m.ms_ka_m);
        case DesignKey::kExchange:
            return ShortestText(m.exchange_pj_m);
        case DesignKey::kAnisotropy:
            return ShortestText(m.anisotropy_j_m3);
        case DesignKey::kEasyAxis:
            return m.easy_axis_deg ? ShortestText(*m.easy_axis_deg) : VectorText(m.easy_axis);
        case DesignKey::kDamping:
            return ShortestText(m.damping);
        case DesignKey::kFieldAngle:
            return ShortestText(m.field_angle_deg);
        case DesignKey::kFieldDecay:
            return m.field_decay_um ? ShortestText(*m.field_decay_um) : std::string();
        case DesignKey::kBiasField:
            return VectorText(m.bias_field_ka_m);
        case DesignKey::kHardBias:
            return ShortestText(m.hard_bias_ka_m);
        case DesignKey::kHardBiasLength:
            return ShortestText(m.hard_bias_length_um);
        case DesignKey::kHardBiasGap:
            return ShortestText(m.hard_bias_gap_um);
        case DesignKey::kFrom:
            return ShortestText(m.from_ka_m);
        case DesignKey::kTo:
            return ShortestText(m.to_ka_m);
        case DesignKey::kBranches:
            return std::string(BranchesName(m.branches));
        default:
            return {};
    }
}

}  // namespace

std::string SensorDesignWarning(const SensorDesign& d,
                                const std::function<std::string(std::string_view)>& named) {
    if (d.model != Model::kPhysical) return {};
    const PhysicalInputs& p = d.physical;
    if (p.decay_length_um < 2 * p.cell_um) {
        return named("decay-length") + " " + MessageNumberText(p.decay_length_um) +
               " µm is under two cells of " + MessageNumberText(p.cell_um) +
               " µm: the mesh does not resolve how far the edges reach; a smaller " +
               named("cell") + " does";
    }
    return {};
}

std::string DesignText(const SensorDesign& d, DesignKey key) {
    const PhysicalInputs& p = d.physical;
    const auto stripe = [&p](double value) { return p.stripes ? ShortestText(value) : ""; };
    switch (key) {
        case DesignKey::kBias:
            return ShortestText(d.exact.bias);
        case DesignKey::kRate:
            return ShortestText(d.exact.rate);
        case DesignKey::kSweeps:
            return std::to_string(d.exact.sweeps);
        case DesignKey::kRows:
            return std::to_string(d.exact.rows);
        case DesignKey::kCols:
            return std::to_string(d.exact.cols);
        case DesignKey::kBase:
            return ShortestText(d.exact.base);
        case DesignKey::kAmr:
            return ShortestText(d.exact.amr);
        case DesignKey::kTrackWidth:
            return ShortestText(p.track_width_um);
        case DesignKey::kStripeHeight:
            return ShortestText(p.stripe_height_um);
        case DesignKey::kThickness:
            return ShortestText(p.thickness_nm);
        case DesignKey::kDecayLength:
            return ShortestText(p.decay_length_um);
        case DesignKey::kBiasAngle:
            return ShortestText(p.bias_angle_deg);
        case DesignKey::kMaxAngle:
            return ShortestText(p.max_angle_deg);
        case DesignKey::kResistivity:
            return ShortestText(p.resistivity_uohm_cm);
        case DesignKey::kAmrRatio:
            return ShortestText(p.amr_ratio_percent);
        case DesignKey::kCell:
            return ShortestText(p.cell_um);
        case DesignKey::kCurrentAngle:
            return ShortestText(p.current_angle_deg);
        case DesignKey::kStripeAngle:
            return stripe(p.stripe_angle_deg);
        case DesignKey::kStripePitch:
            return stripe(p.stripe_pitch_um);
        case DesignKey::kStripeWidth:
            return stripe(p.stripe_width_um);
        case DesignKey::kStripeRatio:
            return stripe(p.stripe_ratio);
        case DesignKey::kWindow:
            return ShortestText(d.window);
        case DesignKey::kResistance:
            return std::string(MethodName(d.Method()));
        case DesignKey::kPoints:
            return std::to_string(d.points);
        default:
            return MicromagneticText(d.micromagnetic, key);
    }
}

std::string DesignTextWithUnit(const SensorDesign& d, DesignKey key) {
    const std::string text = DesignText(d, key);
    // An easy axis given as a vector has no unit.
    if (key == DesignKey::kEasyAxis && !d.micromagnetic.easy_axis_deg) return text;
    const std::string_view unit = DesignUnit(key);
    return text.empty() || unit.empty() ? text : text + " " + std::string(unit);
}

std::vector<std::pair<std::string_view, std::string>> DesignTexts(const SensorDesign& d) {
    std::vector<std::pair<std::string_view, std::string>> texts;
    for (const DesignParameterForm& form : kForms) {
        if (!InModel(form.scope, d.model)) continue;
        if (form.key == DesignKey::kResistance && d.model == Model::kExact && !d.resistance)
            continue;
        texts.emplace_back(form.name, DesignText(d, form.key));
    }
    return texts;
}

std::vector<std::string_view> Differences(const SensorDesign& a, const SensorDesign& b) {
    std::vector<std::string_view> names;
    if (a.model != b.model) names.push_back("model");
    for (const DesignParameterForm& form : kForms) {
        const bool shown = InModel(form.scope, a.model);
        if (a.model == b.model && !shown) continue;
        if (DesignText(a, form.key) != DesignText(b, form.key)) names.push_back(form.name);
    }
    return names;
}

}  // namespace velmorin

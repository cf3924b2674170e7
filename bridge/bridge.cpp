/*
 * Computes the transfer curve, noise and other figures of a four-arm bridge built from two
 * elements whose angles mirror each other, plus and minus. RunBridgeTemperatures derives both
 * elements from the design, scales them to each temperature, runs each different element once,
 * joins the resistances into bridge points by index and reads the figures from them. The figures
 * work on a single curve of ascending fields, except hysteresis, which needs both branches. A run
 * repeats none of BridgeProblem's checks, so that function has to be asked first. The design's
 * model decides the field unit, and curve and figures must use the same one.
 */
#include "bridge/bridge.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "design/work_estimate.h"
#include "micromagnetic/sensor_loop.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

// ElementsOf falls back to this angle when a design has neither stripes nor a current angle,
// giving elements at +45 and -45 degrees.
constexpr double kClassicPoleAngleDeg = 45;
// Within this share of the chord's rise a point counts as on the chord.
constexpr double kLinearTolerance = 0.01;

using magnetics::Branch;

// A point of the transfer curve the figures read.
struct TransferPoint {
    // In the curve's own unit: kA/m for the micromagnetic model, else on the full-field scale.
    double field = 0;
    double output = 0;  // mV/V
    double plus = 0;    // ohms
    double minus = 0;
};

// The pointers lead into the caller's curve, which must outlive them. The result has one point per
// field in ascending order, which the interpolation relies on so that it does not divide by a zero
// field step.
std::vector<const BridgePoint*> Ascending(std::span<const BridgePoint> curve, Branch branch) {
    std::vector<const BridgePoint*> points;
    for (const BridgePoint& p : curve) {
        if (p.branch == branch) points.push_back(&p);
    }
    // Sorting brings equal fields next to each other, which std::unique needs. Being stable, it
    // also keeps their path order, so the point kept is the one the path reached first.
    std::stable_sort(points.begin(), points.end(), [](const BridgePoint* a, const BridgePoint* b) {
        return a->field < b->field;
    });
    // A path's turning point is on both branches once: keep one per field.
    points.erase(std::unique(points.begin(), points.end(),
                             [](const BridgePoint* a, const BridgePoint* b) {
                                 return a->field == b->field;
                             }),
                 points.end());
    return points;
}

// Fields are compared exactly, without a tolerance: one differing value is enough to make
// TransferCurve use a single branch instead of the mean.
bool SameFields(const std::vector<const BridgePoint*>& a,
                const std::vector<const BridgePoint*>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k]->field != b[k]->field) return false;
    }
    return true;
}

// The branches' mean where both have the same fields, else the branch of
// the path's first point; fields ascending.
std::vector<TransferPoint> TransferCurve(std::span<const BridgePoint> curve) {
    const std::vector<const BridgePoint*> up = Ascending(curve, Branch::kUp);
    const std::vector<const BridgePoint*> down = Ascending(curve, Branch::kDown);
    std::vector<TransferPoint> transfer;
    // Outputs of 1.0 mV/V going up and 1.4 going down at one field become 1.2 here. The gap
    // between the branches is lost in this step, so Hysteresis goes back to the unmerged curve.
    if (!up.empty() && SameFields(up, down)) {
        for (std::size_t k = 0; k < up.size(); ++k) {
            const BridgePoint& u = *up[k];
            const BridgePoint& d = *down[k];
            transfer.push_back({u.field, (u.output_mv_per_v + d.output_mv_per_v) / 2,
                                (u.plus_ohm + d.plus_ohm) / 2, (u.minus_ohm + d.minus_ohm) / 2});
        }
        return transfer;
    }
    // The curve must have at least one point. The branch chosen holds that first point, so the
    // result is not empty and callers may read its front and back.
    const auto& one = curve.front().branch == Branch::kUp ? up : down;
    for (const BridgePoint* p : one)
        transfer.push_back({p->field, p->output_mv_per_v, p->plus_ohm, p->minus_ohm});
    return transfer;
}

// The largest gap between the branches at the same field; none without two.
std::optional<double> Hysteresis(std::span<const BridgePoint> curve) {
    const std::vector<const BridgePoint*> up = Ascending(curve, Branch::kUp);
    const std::vector<const BridgePoint*> down = Ascending(curve, Branch::kDown);
    if (up.empty() || down.empty()) return std::nullopt;
    std::optional<double> gap;
    // The branches may have different fields, so every pair is tried and only equal fields count.
    // Gaps of 0.3 and 0.5 mV/V at two shared fields give 0.5; with no shared field the result
    // stays empty rather than 0.
    for (const BridgePoint* u : up) {
        for (const BridgePoint* d : down) {
            if (d->field != u->field) continue;
            const double g = std::fabs(u->output_mv_per_v - d->output_mv_per_v);
            if (!gap || g > *gap) gap = g;
        }
    }
    return gap;
}

// A member of the curve at `field`: a point's own value where a point is
// there, else linear between the two points around it (the end's beyond).
double At(std::span<const TransferPoint> curve, double field, double TransferPoint::*member) {
    // A first pass looks for an exact hit, so that a computed point comes back unchanged by the
    // rounding of an interpolation. The curve must not be empty and its fields must ascend.
    for (const TransferPoint& p : curve) {
        if (p.field == field) return p.*member;
    }
    if (field <= curve.front().field) return curve.front().*member;
    for (std::size_t k = 1; k < curve.size(); ++k) {
        if (field <= curve[k].field) {
            const TransferPoint& a = curve[k - 1];
            const TransferPoint& b = curve[k];
            // For field 0 between points at -1 and 3, t is 0.25; member values of 2 and 6 there
            // give 3.
            const double t = (field - a.field) / (b.field - a.field);
            return a.*member + t * (b.*member - a.*member);
        }
    }
    return curve.back().*member;
}

// One side of zero, outward (`sign` +1 or -1), as the exact model reads its
// linear range: the largest |H_m| whose points between 0 and H_m all lie
// within 1 % of |V(H_m) - V(0)| from the chord from (0, V(0)); the first
// point always; none without a point on the side.
std::optional<double> LinearSide(std::span<const TransferPoint> curve, double at_zero, int sign) {
    std::vector<TransferPoint> side;
    for (const TransferPoint& p : curve) {
        // A point at zero belongs to neither side, since the chord already starts there.
        if (sign * p.field > 0) side.push_back(p);
    }
    if (side.empty()) return std::nullopt;
    // The negative side arrives with its farthest point first. Reversed, index 0 is the point
    // nearest to zero on both sides, and the search below works for either sign.
    if (sign < 0) std::reverse(side.begin(), side.end());
    // The test compares before it decrements, so the body sees size - 1 down to 0 without the
    // unsigned index wrapping. Starting from the farthest point makes the first chord that passes
    // the longest one.
    for (std::size_t top = side.size(); top-- > 0;) {
        const double rise = side[top].output - at_zero;
        const double tolerance = kLinearTolerance * std::fabs(rise);
        bool within = true;
        // Only points nearer to zero than the chord's end are tested. For the nearest point there
        // are none, so it passes.
        for (std::size_t k = 0; k < top && within; ++k) {
            const double deviation =
                (side[k].output - at_zero) - rise * (side[k].field / side[top].field);
            // With a rise of 10 mV/V the tolerance is 0.1. A point halfway out should have risen
            // by 5: 5.08 passes, 5.2 does not. A chord without any rise has tolerance 0 and
            // accepts only points exactly at the zero-field output.
            within = std::fabs(deviation) <= tolerance;
        }
        if (within) return std::fabs(side[top].field);
    }
    return std::fabs(side.front().field);
}

// The smaller of the two sides' linear ranges (the one side a curve has).
std::optional<double> LinearRange(std::span<const TransferPoint> curve, double at_zero) {
    const std::optional<double> below = LinearSide(curve, at_zero, -1);
    const std::optional<double> above = LinearSide(curve, at_zero, 1);
    // Taking the smaller side gives a range that holds for fields of both signs: 0.4 below and 0.6
    // above give 0.4.
    if (below && above) return std::min(*below, *above);
    return below ? below : above;
}

// The slope at zero field: the points' central differences (one-sided at
// the ends), the one of a point at zero, else linear between the two around.
double SlopeAtZero(std::span<const TransferPoint> curve) {
    // The copy keeps the fields, and its outputs are overwritten with slopes. Its plus and minus
    // members are still resistances, so only output may be read from it.
    std::vector<TransferPoint> slopes(curve.begin(), curve.end());
    const std::size_t n = curve.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Outputs of -2, 0 and 4 at fields -1, 0 and 1 give slopes of 2, 3 and 4, so 3 at zero.
        // The differences are taken from the untouched curve, not from slopes already written. A
        // single point gives 0/0, which NamedFigures later turns into an empty value.
        const std::size_t low = k == 0 ? 0 : k - 1;
        const std::size_t high = k + 1 == n ? k : k + 1;
        slopes[k].output =
            (curve[high].output - curve[low].output) / (curve[high].field - curve[low].field);
    }
    return At(slopes, 0, &TransferPoint::output);
}

// This spelling becomes part of the figures' names, while UnitWords gives the one for their units.
std::string_view UnitKey(FieldUnit unit) {
    return unit == FieldUnit::kFullField ? "full_field" : "ka_m";
}

std::string_view UnitWords(FieldUnit unit) {
    return unit == FieldUnit::kFullField ? "full field" : "kA/m";
}

// One element's curve: its path's fields in the design's field unit, their
// branches and resistances.
struct ElementCurve {
    // The three vectors run in parallel: index k is the same step of the path in each.
    std::vector<double> fields;
    std::vector<Branch> branches;
    std::vector<double> resistances;
    bool converged = true;
    // Counted for the micromagnetic model only; it stays 0 for the others.
    int unsettled = 0;
    // Set when the run ended early. The bridge then makes no curve or figures from this element.
    bool stopped = false;
};

ElementCurve RunElement(const SensorDesign& element, const EachPoint& each, RunWatch* watch) {
    ElementCurve curve;
    if (element.model == Model::kMicromagnetic) {
        EachState state_each;
        // Without a callback state_each stays empty, so the loop is given none either. The lambda
        // holds `each` by reference, which lives as long as this call.
        if (each) {
            state_each = [&each](int k, const micromagnetic::StatePoint& p) {
                return each(k, SensorPoint{p.field, p.resistance_ohm, 0, p.converged});
            };
        }
        const micromagnetic::SensorLoop loop = RunDesignLoop(element, state_each, watch);
        curve.stopped = loop.stopped;
        for (const micromagnetic::StatePoint& p : loop.points) {
            curve.fields.push_back(p.field / 1000);  // A/m to kA/m
            curve.branches.push_back(p.branch);
            curve.resistances.push_back(p.resistance_ohm);
            // One point that did not converge marks the whole curve.
            curve.converged = curve.converged && p.converged;
            if (!p.settled) ++curve.unsettled;
        }
        return curve;
    }
    const std::vector<double> fields = BridgeFields(element);
    const SensorCurve run = RunSensorCurve(element, fields, each, watch);
    curve.stopped = run.stopped;
    curve.converged = run.Converged();
    for (const SensorPoint& p : run.points) {
        curve.fields.push_back(p.field);
        // These models go through the fields once, so all points count as the up branch.
        // TransferCurve then finds no down branch and takes the points as they are.
        curve.branches.push_back(Branch::kUp);
        curve.resistances.push_back(p.resistance);
    }
    return curve;
}

}  // namespace

FieldUnit FieldUnitOf(const SensorDesign& design) {
    return design.model == Model::kMicromagnetic ? FieldUnit::kKiloAmperePerMetre
                                                 : FieldUnit::kFullField;
}

BridgeElements ElementsOf(const SensorDesign& design) {
    BridgeElements elements{design, design};
    // Both are references into the result, so the edits below change the elements handed out and
    // not the caller's design.
    PhysicalInputs& plus = elements.plus.physical;
    PhysicalInputs& minus = elements.minus.physical;
    elements.stripes = plus.stripes;
    // This has to come before the minus element's angle is set, which mirrors the value after the
    // default. Without stripes, an angle of 0 gives +45 and -45, and one of 30 gives +30 and -30.
    // With stripes, the stripe angle is the one reported as the pole angle.
    if (!plus.stripes && plus.current_angle_deg == 0) plus.current_angle_deg = kClassicPoleAngleDeg;
    minus.current_angle_deg = -plus.current_angle_deg;
    minus.stripe_angle_deg = -plus.stripe_angle_deg;
    elements.pole_angle_deg = plus.stripes ? plus.stripe_angle_deg : plus.current_angle_deg;
    return elements;
}

SensorDesign DesignAtTemperature(const SensorDesign& design, const BridgeInputs& inputs,
                                 double temperature_k) {
    SensorDesign at = design;
    if (design.model == Model::kExact) return at;
    // The factor is 1 + coefficient x (T - 300 K): with 0.003 per K at 350 K it is 1.15, and a
    // resistivity of 20 becomes 23.
    at.physical.resistivity_uohm_cm *= TemperatureFactor(inputs.tcr_per_k, temperature_k);
    at.physical.amr_ratio_percent *= TemperatureFactor(inputs.amr_tc_per_k, temperature_k);
    // At the reference temperature Ms is left alone, so it keeps its exact value instead of one
    // divided and multiplied again.
    if (design.model == Model::kMicromagnetic && temperature_k != kReferenceTemperature) {
        // Ms(0) from the design's Ms at the reference temperature.
        const double at_reference = BlochMagnetization(1, kReferenceTemperature, inputs.curie_k);
        // at_reference is the share of Ms(0) left at the reference temperature: an Ms of 810 with
        // a share of 0.9 means an Ms(0) of 900, which is then lowered to the wanted temperature.
        // The division needs a Curie temperature above the reference, which BridgeProblem demands.
        at.micromagnetic.ms_ka_m = BlochMagnetization(design.micromagnetic.ms_ka_m / at_reference,
                                                      temperature_k, inputs.curie_k);
    }
    return at;
}

// Returns the first problem found as a sentence for the user, or an empty string when there is
// none. `named` turns an option's key into the wording the message shows.
std::string BridgeProblem(const SensorDesign& design, const BridgeInputs& inputs,
                          std::span<const double> temperatures_k,
                          const std::function<std::string(std::string_view)>& named) {
    if (design.model == Model::kExact)
        return "the bridge is made of elements of the physical or the micromagnetic model";
    const bool magnetic = design.model == Model::kMicromagnetic;
    if (magnetic) {
        if (const Checked<void> range = CheckMetricsRange(design, named); !range.ok())
            return range.Reason();
    }
    // An array of one lets the bridge's own temperature go through the same loop as a list. An
    // empty list selects it, and the messages then name the option the value came from.
    const double own[] = {inputs.temperature_k};
    const bool range = !temperatures_k.empty();
    const std::span<const double> temperatures = range ? temperatures_k : std::span(own);
    const std::string temperature = named(range ? "temperatures" : "temperature");
    const auto kelvin = [](double t) { return ShortestText(t) + " K"; };
    // Written as a negated comparison so that a value that is not a number is refused too; the
    // test of rho below does the same.
    if (magnetic && !(inputs.curie_k > kReferenceTemperature)) {
        return named("curie") +
               ": the design's Ms holds at 300 K, so its Curie temperature must "
               "be above it, not " +
               kelvin(inputs.curie_k);
    }
    for (const double t : temperatures) {
        if (t > inputs.curie_k) {
            return temperature + ": " + kelvin(t) + " is beyond the Curie temperature of " +
                   kelvin(inputs.curie_k) + " (" + named("curie") + ")";
        }
        // Exactly at the Curie temperature only the micromagnetic model is refused, because only
        // there is Ms scaled with temperature.
        if (magnetic && t == inputs.curie_k) {
            return temperature + ": " + kelvin(t) + " is the Curie temperature (" + named("curie") +
                   "), where the film has no magnetization";
        }
        // A coefficient of -0.01 per K at 400 K gives 1 - 1 = 0, which is refused.
        const double rho = TemperatureFactor(inputs.tcr_per_k, t);
        if (!(rho > 0)) {
            return named("tcr") + " and " + temperature + ": at " + kelvin(t) +
                   " the film's resistivity would not be above 0 (1 + tcr (T - 300 K) = " +
                   ShortestText(rho) + ")";
        }
        // Scaled by the same function as the run uses, so the values tested are those the elements
        // would get.
        const SensorDesign at = DesignAtTemperature(design, inputs, t);
        if (!(at.physical.amr_ratio_percent > -100) ||
            !std::isfinite(at.physical.resistivity_uohm_cm)) {
            return named("amr-tc") + " and " + temperature + ": at " + kelvin(t) +
                   " the film's AMR ratio would be " + ShortestText(at.physical.amr_ratio_percent) +
                   " %, not above -100 %";
        }
    }
    return {};
}

std::vector<double> BridgeFields(const SensorDesign& design) {
    return MetricsFields(design);
}

double FilmVolume(const SensorDesign& design) {
    const PhysicalInputs& p = design.physical;
    // Micrometres and nanometres to cubic metres: 4 um x 2 um x 25 nm is 2e-19. The volume serves
    // to count the charge carriers for the Hooge noise.
    return p.track_width_um * 1e-6 * (p.stripe_height_um * 1e-6) * (p.thickness_nm * 1e-9);
}

BridgeArms ArmsAt(const BridgePoint& point, double mismatch_percent) {
    // Each element fills two arms, and the mismatch goes to r2 alone: at 1 % and a plus resistance
    // of 100 ohms, r2 is 101 and r3 stays 100. With no mismatch and equal elements all four arms
    // are equal.
    return {.r1 = point.minus_ohm,
            .r2 = point.plus_ohm * (1 + mismatch_percent / 100),
            .r3 = point.plus_ohm,
            .r4 = point.minus_ohm};
}

std::vector<BridgePoint> BridgeCurveOf(std::span<const double> fields,
                                       std::span<const double> plus_ohm,
                                       std::span<const double> minus_ohm, double mismatch_percent,
                                       std::span<const Branch> branches) {
    std::vector<BridgePoint> curve;
    curve.reserve(fields.size());
    // Points are paired by index, and the lengths are not checked: both resistance spans, and the
    // branches unless empty, need an entry for every field.
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Branch branch = branches.empty() ? Branch::kUp : branches[k];
        BridgePoint point{fields[k], branch, plus_ohm[k], minus_ohm[k], 0};
        // The point is built with output 0 first because ArmsAt reads its resistances. The factor
        // turns V/V into mV/V, so a ratio of 0.002 is stored as 2.
        point.output_mv_per_v = OutputRatio(ArmsAt(point, mismatch_percent)) * 1000;
        curve.push_back(point);
    }
    return curve;
}

double TransferOutputAt(std::span<const BridgePoint> curve, double field) {
    // The merged curve is built anew on each call, so a caller with many fields pays for the
    // sorting each time.
    return At(TransferCurve(curve), field, &TransferPoint::output);
}

BridgeFigures BridgeFiguresOf(std::span<const BridgePoint> curve, const BridgeInputs& inputs,
                              double temperature_k, double film_volume_m3, FieldUnit unit) {
    BridgeFigures f;
    const std::vector<TransferPoint> transfer = TransferCurve(curve);
    // Each member is read at zero separately, since the path need not have a point there. The
    // curve must not be empty.
    const TransferPoint zero{0, At(transfer, 0, &TransferPoint::output),
                             At(transfer, 0, &TransferPoint::plus),
                             At(transfer, 0, &TransferPoint::minus)};
    // Resistances, power and noise all refer to the bridge at zero field, with the mismatch
    // included.
    const BridgeArms arms =
        ArmsAt(BridgePoint{0, Branch::kUp, zero.plus, zero.minus, 0}, inputs.mismatch_percent);
    const double supply = inputs.supply_v;
    f.bridge_resistance_ohm = SupplyResistance(arms);
    f.output_resistance_ohm = OutputResistance(arms);
    // 5 V across 1,000 ohms gives 25 mW.
    f.power_mw = supply * supply / f.bridge_resistance_ohm * 1000;
    f.output_at_min_field_mv_per_v = transfer.front().output;
    f.output_at_max_field_mv_per_v = transfer.back().output;
    f.offset_mv_per_v = zero.output;
    f.sensitivity_mv_per_v = SlopeAtZero(transfer);
    f.linear_range = LinearRange(transfer, zero.output);
    // Read from the original curve, as the merged one no longer has two branches.
    if (unit == FieldUnit::kKiloAmperePerMetre) f.hysteresis_mv_per_v = Hysteresis(curve);

    constexpr double kNano = 1e9;
    // Johnson and Hooge values are squared voltage densities until their roots are taken, so they
    // can be added and divided directly.
    const double johnson = JohnsonDensity(f.output_resistance_ohm, temperature_k);
    const double carriers = inputs.carriers_per_m3 * film_volume_m3;
    const double hooge = HoogeCoefficient(arms, supply, inputs.hooge, carriers);
    f.johnson_noise_nv = std::sqrt(johnson) * kNano;
    f.hooge_noise_at_1hz_nv = std::sqrt(hooge) * kNano;
    // The Hooge part falls as 1/f from its value at 1 Hz, so the two are equal at f = hooge /
    // johnson: 100 times the Johnson density at 1 Hz gives a corner at 100 Hz. Without Johnson
    // noise the figure stays unset.
    if (johnson > 0) f.corner_frequency_hz = hooge / johnson;
    // Independent noise adds in squares: 3 and 4 nV make 5 nV. At 1 kHz a thousandth of the Hooge
    // part is left.
    const double at_1hz = std::sqrt(johnson + hooge);
    const double at_1khz = std::sqrt(johnson + hooge / 1000);
    f.noise_at_1hz_nv = at_1hz * kNano;
    f.noise_at_1khz_nv = at_1khz * kNano;
    // The response in volts per unit field; a field in kA/m read as flux
    // density, B = mu_0 H, in nT.
    double response = std::fabs(f.sensitivity_mv_per_v) / 1000 * supply;
    // Step by step from volts per kA/m to volts per A/m, per tesla and per nanotesla. One kA/m
    // corresponds to about 1.257 mT.
    if (unit == FieldUnit::kKiloAmperePerMetre)
        response = response / 1000 / kMagneticConstant / kNano;
    // A flat curve, or a slope that is not a number, leaves both detectivities unset. Otherwise 2
    // nV of noise at 1 nV per nT of response reads as 2 nT.
    if (response > 0) {
        f.detectivity_at_1hz = at_1hz / response;
        f.detectivity_at_1khz = at_1khz / response;
    }
    return f;
}

BridgeResult RunBridge(const SensorDesign& design, const BridgeInputs& inputs, RunWatch* watch,
                       const EachPoint& each) {
    const double temperature[] = {inputs.temperature_k};
    std::vector<BridgeResult> results =
        RunBridgeTemperatures(design, inputs, temperature, watch, each);
    // There is a result to take even after a stop, because a stopped temperature is also added to
    // the list.
    return std::move(results.front());
}

std::vector<BridgeResult> RunBridgeTemperatures(const SensorDesign& design,
                                                const BridgeInputs& inputs,
                                                std::span<const double> temperatures_k,
                                                RunWatch* watch, const EachPoint& each) {
    const BridgeElements elements = ElementsOf(design);
    const double volume = FilmVolume(design);
    const FieldUnit unit = FieldUnitOf(design);
    // The curves run so far, by the element's design at its temperature
    // (a deque: the curves handed out stay where they are as more are run).
    std::deque<std::pair<SensorDesign, ElementCurve>> runs;
    // Looks an element up by its whole design, so a repeated temperature, or one that changes
    // nothing in the design, costs no second run. `each` is not called for a curve found here.
    const auto curve_of = [&](const SensorDesign& element) -> const ElementCurve& {
        for (const auto& [d, curve] : runs) {
            if (d == element) return curve;
        }
        runs.emplace_back(element, RunElement(element, each, watch));
        return runs.back().second;
    };

    std::vector<BridgeResult> results;
    results.reserve(temperatures_k.size());
    for (const double t : temperatures_k) {
        BridgeResult result;
        result.temperature_k = t;
        const ElementCurve& plus = curve_of(DesignAtTemperature(elements.plus, inputs, t));
        // After a stop in the plus element the minus one is not started; the stopped curve stands
        // in for it.
        const ElementCurve& minus =
            plus.stopped ? plus : curve_of(DesignAtTemperature(elements.minus, inputs, t));
        // The last result then carries only its temperature and the stop mark. Earlier results
        // stay complete, and later temperatures are absent, so the list can be shorter than the
        // one asked for.
        if (plus.stopped || minus.stopped) {
            result.stopped = true;
            results.push_back(std::move(result));
            return results;
        }
        result.converged = plus.converged && minus.converged;
        result.unsettled_points = plus.unsettled + minus.unsettled;
        // Fields and branches come from the plus element alone. This rests on both elements
        // following the same path of fields, as they differ only in their angles.
        result.curve = BridgeCurveOf(plus.fields, plus.resistances, minus.resistances,
                                     inputs.mismatch_percent, plus.branches);
        result.figures = BridgeFiguresOf(result.curve, inputs, t, volume, unit);
        results.push_back(std::move(result));
    }
    return results;
}

Work BridgeWork(const SensorDesign& design, int temperatures) {
    const int fields = design.model == Model::kMicromagnetic
                           ? design.points
                           : static_cast<int>(BridgeFields(design).size());
    // The plus element stands for both, hence the factor of 2: three temperatures count as six
    // element runs. Curves that a run would reuse are not deducted.
    const Work one = SensorWork(ElementsOf(design).plus, fields);
    return {one.units * 2 * temperatures, one.seconds * 2 * temperatures};
}

std::vector<NamedFigure> NamedFigures(const BridgeFigures& f, FieldUnit unit) {
    // The names change with the unit, as in linear_range_ka_m and linear_range_full_field, so
    // anything that looks a figure up by name must use the same unit.
    const std::string key(UnitKey(unit));
    // The field noise: in nT of flux density where the field has a unit.
    const std::string noise_key = unit == FieldUnit::kKiloAmperePerMetre ? "nt" : key;
    const std::string words(UnitWords(unit));
    const std::string field_noise =
        unit == FieldUnit::kKiloAmperePerMetre ? std::string("nT/√Hz") : words + "/√Hz";
    // Infinite values and those that are not numbers become empty, so readers have a single case
    // of a missing figure to handle.
    const auto finite = [](std::optional<double> v) -> std::optional<double> {
        if (v && std::isfinite(*v)) return v;
        return std::nullopt;
    };
    std::vector<NamedFigure> named = {
        {"bridge_resistance_ohm", "Ω", f.bridge_resistance_ohm},
        {"output_resistance_ohm", "Ω", f.output_resistance_ohm},
        {"power_mw", "mW", f.power_mw},
        {"output_at_min_field_mv_per_v", "mV/V", f.output_at_min_field_mv_per_v},
        {"output_at_max_field_mv_per_v", "mV/V", f.output_at_max_field_mv_per_v},
        {"offset_mv_per_v", "mV/V", f.offset_mv_per_v},
        {"sensitivity_at_zero_mv_per_v_per_" + key, "mV/V per " + words, f.sensitivity_mv_per_v},
        {"linear_range_" + key, words, f.linear_range},
        {"johnson_noise_nv_per_sqrt_hz", "nV/√Hz", f.johnson_noise_nv},
        {"hooge_noise_at_1hz_nv_per_sqrt_hz", "nV/√Hz", f.hooge_noise_at_1hz_nv},
        {"corner_frequency_hz", "Hz", f.corner_frequency_hz},
        {"noise_at_1hz_nv_per_sqrt_hz", "nV/√Hz", f.noise_at_1hz_nv},
        {"noise_at_1khz_nv_per_sqrt_hz", "nV/√Hz", f.noise_at_1khz_nv},
        {"detectivity_at_1hz_" + noise_key + "_per_sqrt_hz", field_noise, f.detectivity_at_1hz},
        {"detectivity_at_1khz_" + noise_key + "_per_sqrt_hz", field_noise, f.detectivity_at_1khz},
    };
    // Added last and for this unit only, so the other figures keep their positions in both lists.
    if (unit == FieldUnit::kKiloAmperePerMetre)
        named.push_back({"hysteresis_mv_per_v", "mV/V", f.hysteresis_mv_per_v});
    // Runs after hysteresis has been added, so that it is filtered too.
    for (NamedFigure& figure : named)
        figure.value = finite(figure.value);
    return named;
}

std::vector<std::string> BridgeFigureNames(FieldUnit unit) {
    std::vector<std::string> names;
    // The names come from the list that carries the values, built here from default figures, so
    // the two cannot differ in order or number. The list is a temporary that the loop keeps alive,
    // so its names can be moved out.
    for (NamedFigure& figure : NamedFigures(BridgeFigures{}, unit))
        names.push_back(std::move(figure.name));
    return names;
}

}  // namespace velmorin

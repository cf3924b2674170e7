#include "micromagnetic/loop_figures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "support/curve_points.h"

namespace velmorin::micromagnetic {
namespace {

using magnetics::Branch;

constexpr double kPerKiloAmpere = 1e3;  // A/m per kA/m
constexpr double kLinearTolerance = 0.01;
constexpr double kSaturatedTolerance = 0.01;

struct CurvePoint {
    double field = 0;  // A/m
    double resistance = 0;
};

// A branch's points in field order, ascending.
std::vector<const StatePoint*> Ascending(std::span<const StatePoint> points, Branch branch) {
    std::vector<const StatePoint*> out;
    for (const StatePoint& p : points) {
        if (p.branch == branch) out.push_back(&p);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const StatePoint* a, const StatePoint* b) { return a->field < b->field; });
    return out;
}

bool SameFields(const std::vector<const StatePoint*>& a, const std::vector<const StatePoint*>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k]->field != b[k]->field) return false;
    }
    return true;
}

// The transfer curve: the branches' mean where both have the same fields,
// else the branch of the path's first point.
std::vector<CurvePoint> TransferCurve(std::span<const StatePoint> points) {
    const std::vector<const StatePoint*> up = Ascending(points, Branch::kUp);
    const std::vector<const StatePoint*> down = Ascending(points, Branch::kDown);
    std::vector<CurvePoint> curve;
    if (!up.empty() && SameFields(up, down)) {
        for (std::size_t k = 0; k < up.size(); ++k)
            curve.push_back({up[k]->field, (up[k]->resistance_ohm + down[k]->resistance_ohm) / 2});
        return curve;
    }
    const auto& one = points.empty() || points.front().branch == Branch::kUp ? up : down;
    for (const StatePoint* p : one)
        curve.push_back({p->field, p->resistance_ohm});
    return curve;
}

// Linear between the points of ascending `fields`/`values` at `at`, inside.
double Interpolated(std::span<const double> fields, std::span<const double> values, double at) {
    const std::size_t n = fields.size();
    std::size_t k = 1;
    while (k + 1 < n && fields[k] < at)
        ++k;
    const double h0 = fields[k - 1], h1 = fields[k];
    if (h1 == h0) return values[k];
    const double t = (at - h0) / (h1 - h0);
    return values[k - 1] + t * (values[k] - values[k - 1]);
}

std::vector<double> PointSensitivities(const std::vector<CurvePoint>& c) {
    return velmorin::PointSensitivities(
        c.size(), [&c](std::size_t k) { return c[k].field; },
        [&c](std::size_t k) { return c[k].resistance; });
}

// One side of zero, outward (`sign` +1 or -1): the exact model's reading of
// the linear range; nullopt without points there.
std::optional<double> LinearSide(const std::vector<CurvePoint>& c, double r0, int sign) {
    std::vector<CurvePoint> side;
    for (const CurvePoint& p : c) {
        if (sign * p.field > 0) side.push_back(p);
    }
    if (side.empty()) return std::nullopt;
    if (sign < 0) std::reverse(side.begin(), side.end());
    for (std::size_t top = side.size(); top-- > 0;) {
        const double rise = side[top].resistance - r0;
        const double tolerance = kLinearTolerance * std::fabs(rise);
        bool within = true;
        for (std::size_t k = 0; k < top && within; ++k) {
            const double deviation =
                (side[k].resistance - r0) - rise * (side[k].field / side[top].field);
            within = std::fabs(deviation) <= tolerance;
        }
        if (within) return std::fabs(side[top].field);
    }
    return std::fabs(side.front().field);
}

// One side of zero: the smallest |H| from which on the side is within the
// tolerance of its last point; nullopt where only the last point is.
std::optional<double> SaturatedSide(const std::vector<CurvePoint>& c, double swing, int sign) {
    std::vector<CurvePoint> side;
    for (const CurvePoint& p : c) {
        if (sign * p.field >= 0) side.push_back(p);
    }
    if (side.size() < 2) return std::nullopt;
    if (sign < 0) std::reverse(side.begin(), side.end());
    const double end = side.back().resistance;
    std::size_t from = side.size() - 1;
    while (from > 0 && std::fabs(side[from - 1].resistance - end) <= kSaturatedTolerance * swing)
        --from;
    if (from + 1 == side.size()) return std::nullopt;
    return std::fabs(side[from].field);
}

// Where <m> . d first changes sign along a branch, in path order.
std::optional<double> Coercivity(std::span<const StatePoint> points, Branch branch,
                                 magnetics::Vec3 d) {
    const StatePoint* last = nullptr;
    for (const StatePoint& p : points) {
        if (p.branch != branch) continue;
        const double now = magnetics::Dot(p.mean, d);
        if (now == 0) return p.field;
        if (last != nullptr) {
            const double before = magnetics::Dot(last->mean, d);
            if ((before < 0) != (now < 0)) {
                const double t = before / (before - now);
                return last->field + t * (p.field - last->field);
            }
        }
        last = &p;
    }
    return std::nullopt;
}

std::optional<double> Remanence(std::span<const StatePoint> points, Branch branch,
                                magnetics::Vec3 d) {
    const std::vector<const StatePoint*> b = Ascending(points, branch);
    if (b.size() < 2 || b.front()->field > 0 || b.back()->field < 0) return std::nullopt;
    std::vector<double> fields, values;
    for (const StatePoint* p : b) {
        fields.push_back(p->field);
        values.push_back(magnetics::Dot(p->mean, d));
    }
    return Interpolated(fields, values, 0);
}

std::optional<double> Percent(double value, double of) {
    if (of == 0) return std::nullopt;
    return value / of * 100;
}

// The smaller of the linear range's two sides, of those there are; 0 when
// neither is.
double LinearRange(const std::vector<CurvePoint>& c, double r0) {
    double linear = 0;
    bool any = false;
    for (const int sign : {-1, 1}) {
        if (const std::optional<double> side = LinearSide(c, r0, sign)) {
            linear = any ? std::min(linear, *side) : *side;
            any = true;
        }
    }
    return linear;
}

// The figures of the two branches: coercivities, remanences and, where the
// branches share their fields, the hysteresis.
void AddBranchFigures(std::span<const StatePoint> points, magnetics::Vec3 direction, double r0,
                      LoopFigures& f) {
    const auto ka_m = [](std::optional<double> h) -> std::optional<double> {
        if (!h) return std::nullopt;
        return *h / kPerKiloAmpere;
    };
    f.coercivity_up_ka_m = ka_m(Coercivity(points, Branch::kUp, direction));
    f.coercivity_down_ka_m = ka_m(Coercivity(points, Branch::kDown, direction));
    f.remanence_up = Remanence(points, Branch::kUp, direction);
    f.remanence_down = Remanence(points, Branch::kDown, direction);
    const std::vector<const StatePoint*> up = Ascending(points, Branch::kUp);
    const std::vector<const StatePoint*> down = Ascending(points, Branch::kDown);
    if (!up.empty() && SameFields(up, down)) {
        double gap = 0;
        for (std::size_t k = 0; k < up.size(); ++k)
            gap = std::max(gap, std::fabs(up[k]->resistance_ohm - down[k]->resistance_ohm));
        f.hysteresis_ohm = gap;
        f.hysteresis_percent = Percent(gap, r0);
    }
}

}  // namespace

std::optional<LoopFigures> LoopFiguresOf(std::span<const StatePoint> points,
                                         magnetics::Vec3 direction) {
    const std::vector<CurvePoint> c = TransferCurve(points);
    const std::size_t n = c.size();
    if (n < 2 || c.front().field > 0 || c.back().field < 0) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
        if (!(c[k].field > c[k - 1].field)) return std::nullopt;
    }
    std::vector<double> fields(n), resistances(n);
    for (std::size_t k = 0; k < n; ++k) {
        fields[k] = c[k].field;
        resistances[k] = c[k].resistance;
    }
    const std::vector<double> s = PointSensitivities(c);
    LoopFigures f;
    const double r0 = Interpolated(fields, resistances, 0);
    const auto [low, high] = std::minmax_element(resistances.begin(), resistances.end());
    const double swing = *high - *low;
    f.resistance_at_zero_ohm = r0;
    f.resistance_at_min_field_ohm = c.front().resistance;
    f.resistance_at_max_field_ohm = c.back().resistance;
    f.delta_r_percent = (c.back().resistance - c.front().resistance) / r0 * 100;
    f.swing_percent = swing / r0 * 100;
    const double s0 = Interpolated(fields, s, 0);
    f.sensitivity_at_zero_ohm_per_ka_m = s0 * kPerKiloAmpere;
    f.sensitivity_at_zero_percent_per_ka_m = s0 * kPerKiloAmpere / r0 * 100;
    std::size_t largest = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (std::fabs(s[k]) > std::fabs(s[largest])) largest = k;
    }
    f.sensitivity_max_ohm_per_ka_m = s[largest] * kPerKiloAmpere;
    f.sensitivity_max_field_ka_m = c[largest].field / kPerKiloAmpere;
    f.linear_range_ka_m = LinearRange(c, r0) / kPerKiloAmpere;
    if (swing > 0) {
        const std::optional<double> below = SaturatedSide(c, swing, -1);
        const std::optional<double> above = SaturatedSide(c, swing, 1);
        if (below && above) f.saturation_field_ka_m = std::max(*below, *above) / kPerKiloAmpere;
    }
    AddBranchFigures(points, direction, r0, f);
    f.offset_ohm = r0 - (*high + *low) / 2;
    f.offset_percent = Percent(f.offset_ohm, swing);
    for (const StatePoint& p : points)
        f.unsettled_points += p.settled ? 0 : 1;
    return f;
}

double ReferenceResistance(std::span<const StatePoint> points) {
    const std::vector<CurvePoint> c = TransferCurve(points);
    if (c.empty()) return 0;
    if (c.size() >= 2 && c.front().field <= 0 && c.back().field >= 0) {
        std::vector<double> fields, resistances;
        for (const CurvePoint& p : c) {
            fields.push_back(p.field);
            resistances.push_back(p.resistance);
        }
        return Interpolated(fields, resistances, 0);
    }
    const auto nearest = std::min_element(c.begin(), c.end(), [](const auto& a, const auto& b) {
        return std::fabs(a.field) < std::fabs(b.field);
    });
    return nearest->resistance;
}

std::span<const LoopFigureForm> LoopFigureForms() {
    using F = LoopFigures;
    static constexpr std::array<LoopFigureForm, 20> kForms{{
        {"resistance_at_zero_ohm",
         [](const F& f) -> std::optional<double> { return f.resistance_at_zero_ohm; }},
        {"resistance_at_min_field_ohm",
         [](const F& f) -> std::optional<double> { return f.resistance_at_min_field_ohm; }},
        {"resistance_at_max_field_ohm",
         [](const F& f) -> std::optional<double> { return f.resistance_at_max_field_ohm; }},
        {"delta_r_percent", [](const F& f) -> std::optional<double> { return f.delta_r_percent; }},
        {"swing_percent", [](const F& f) -> std::optional<double> { return f.swing_percent; }},
        {"sensitivity_at_zero_ohm_per_ka_m",
         [](const F& f) -> std::optional<double> { return f.sensitivity_at_zero_ohm_per_ka_m; }},
        {"sensitivity_at_zero_percent_per_ka_m",
         [](const F& f) -> std::optional<double> {
             return f.sensitivity_at_zero_percent_per_ka_m;
         }},
        {"sensitivity_max_ohm_per_ka_m",
         [](const F& f) -> std::optional<double> { return f.sensitivity_max_ohm_per_ka_m; }},
        {"sensitivity_max_field_ka_m",
         [](const F& f) -> std::optional<double> { return f.sensitivity_max_field_ka_m; }},
        {"linear_range_ka_m",
         [](const F& f) -> std::optional<double> { return f.linear_range_ka_m; }},
        {"saturation_field_ka_m", [](const F& f) { return f.saturation_field_ka_m; }},
        {"coercivity_up_ka_m", [](const F& f) { return f.coercivity_up_ka_m; }},
        {"coercivity_down_ka_m", [](const F& f) { return f.coercivity_down_ka_m; }},
        {"remanence_up", [](const F& f) { return f.remanence_up; }},
        {"remanence_down", [](const F& f) { return f.remanence_down; }},
        {"hysteresis_ohm", [](const F& f) { return f.hysteresis_ohm; }},
        {"hysteresis_percent", [](const F& f) { return f.hysteresis_percent; }},
        {"offset_ohm", [](const F& f) -> std::optional<double> { return f.offset_ohm; }},
        {"offset_percent", [](const F& f) { return f.offset_percent; }},
        {"unsettled_points",
         [](const F& f) -> std::optional<double> {
             return static_cast<double>(f.unsettled_points);
         }},
    }};
    return kForms;
}

}  // namespace velmorin::micromagnetic

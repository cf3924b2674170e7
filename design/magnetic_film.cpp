#include "design/magnetic_film.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "design/sensor_design.h"
#include "magnetics/effective_field.h"
#include "physical/physical_model.h"
#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin {
namespace {

constexpr std::string_view kFieldUnits = "in kA/m or with A/m, kA/m, Oe, mT or T";
constexpr std::string_view kAngleWords = "an angle in the plane from the track, in deg (or rad)";

constexpr MagneticParameterForm kForms[] = {
    {MagneticKey::kTrackWidth, "track-width", "W", "a length above 0, in µm (or with um, µm or nm)",
     "Track width: the film's side along the track (x)"},
    {MagneticKey::kStripeHeight, "stripe-height", "H",
     "a length above 0, in µm (or with um, µm or nm)",
     "Stripe height: the film's side across the track (y), from the air-bearing edge"},
    {MagneticKey::kThickness, "thickness", "T", "a length above 0, in nm (or with um, µm or nm)",
     "Film thickness (one layer of cells)"},
    {MagneticKey::kCell, "cell", "C", "a length above 0, in µm (or with um, µm or nm)",
     "Cell size in the plane: the nearest whole number of cells along each side, stretched to "
     "cover the film"},
    {MagneticKey::kCells, "cells", "NX,NY", "two whole numbers from 1, NX,NY",
     "Cells along the track and across it, instead of --cell"},
    {MagneticKey::kMs, "ms", "MS", "a magnetization above 0, in kA/m (or with A/m or kA/m)",
     "Saturation magnetization Ms"},
    {MagneticKey::kExchange, "exchange", "A",
     "an exchange stiffness of 0 or above, in pJ/m (or with J/m or pJ/m)", "Exchange stiffness A"},
    {MagneticKey::kAnisotropy, "anisotropy", "KU",
     "an anisotropy constant, in J/m3 (or with J/m3, J/m^3, J/m³ or kJ/m3)",
     "Uniaxial anisotropy Ku1 along the easy axis (below 0: a hard axis)"},
    {MagneticKey::kEasyAxis, "easy-axis", "AXIS",
     "an angle in the plane from the track, in deg (or rad), or a direction X,Y,Z",
     "Easy axis of the anisotropy"},
    {MagneticKey::kDamping, "damping", "ALPHA", "a number of 0 or above", "Gilbert damping alpha"},
    {MagneticKey::kField, "field", "H",
     "a field X,Y,Z or H@ANGLE, in kA/m or with A/m, kA/m, Oe, mT or T", "Applied field, uniform"},
    {MagneticKey::kBiasField, "bias-field", "H",
     "a field X,Y,Z or H@ANGLE, in kA/m or with A/m, kA/m, Oe, mT or T",
     "Bias field, uniform, beside the applied one"},
};

constexpr DecimalForm kDecimal{.plus = true};

std::string Valid(MagneticKey key) {
    return "is not " + std::string(kForms[static_cast<std::size_t>(key)].valid_form);
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// A number and the unit after it ("12.5 kA/m": "12.5", "kA/m"): the number
// runs over digits, signs, the point and an exponent's e (one followed by a
// digit or a signed digit); the unit is the rest, spaces before it dropped.
struct Quantity {
    double number = 0;
    std::string_view unit;
};

std::optional<Quantity> QuantityOf(std::string_view text) {
    text = Trimmed(text);
    std::size_t end = 0;
    const auto digit = [&](std::size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    while (end < text.size()) {
        const char c = text[end];
        if (digit(end) || c == '+' || c == '-' || c == '.') {
            ++end;
        } else if ((c == 'e' || c == 'E') &&
                   (digit(end + 1) ||
                    (end + 1 < text.size() && (text[end + 1] == '+' || text[end + 1] == '-') &&
                     digit(end + 2)))) {
            ++end;
        } else {
            break;
        }
    }
    const Checked<double> number = DoubleFromText(text.substr(0, end), kDecimal);
    if (!number.ok()) return std::nullopt;
    return Quantity{number.Value(), Trimmed(text.substr(end))};
}

constexpr long double kPiL = 3.14159265358979323846264338327950288L;

// The value in SI units of a quantity with its unit, by a factor applied in
// extended precision and rounded once; nullopt for a unit not among them.
struct UnitFactor {
    std::string_view unit;
    long double factor;
};

std::optional<double> InSi(const Quantity& q, std::initializer_list<UnitFactor> units) {
    for (const UnitFactor& u : units) {
        if (q.unit == u.unit) {
            const double v = static_cast<double>(static_cast<long double>(q.number) * u.factor);
            if (!std::isfinite(v)) return std::nullopt;
            return v;
        }
    }
    return std::nullopt;
}

// Field units: kA/m by default; mT and T are mu0 H.
std::optional<double> FieldInSi(const Quantity& q) {
    const long double mu0 = 4e-7L * kPiL;
    return InSi(q, {{"", 1000},
                    {"kA/m", 1000},
                    {"A/m", 1},
                    {"Oe", 1000 / (4 * kPiL)},
                    {"mT", 1e-3L / mu0},
                    {"T", 1 / mu0}});
}

std::optional<double> AngleInRad(std::string_view text) {
    const std::optional<Quantity> q = QuantityOf(text);
    if (!q) return std::nullopt;
    const std::optional<double> rad = InSi(*q, {{"", kPiL / 180}, {"deg", kPiL / 180}, {"rad", 1}});
    if (!rad || std::fabs(*rad) > kMaxAngleRad) return std::nullopt;
    return rad;
}

magnetics::Vec3 InPlane(double rad) {
    return {std::cos(rad), std::sin(rad), 0};
}

// "X,Y,Z" with a unit once after the last number: the three numbers and the
// unit, or nullopt.
std::optional<std::pair<std::array<double, 3>, std::string_view>> Components(
    std::string_view text) {
    std::array<double, 3> values{};
    std::string_view unit;
    for (int c = 0; c < 3; ++c) {
        const std::size_t comma = text.find(',');
        if ((comma == std::string_view::npos) != (c == 2)) return std::nullopt;
        const std::optional<Quantity> q = QuantityOf(text.substr(0, comma));
        if (!q || (c < 2 && !q->unit.empty())) return std::nullopt;
        values[static_cast<std::size_t>(c)] = q->number;
        unit = q->unit;
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return std::pair{values, unit};
}

std::string Shortest(double v) {
    return ShortestText(v);
}

std::string Gibibytes(std::size_t bytes) {
    const double gib = static_cast<double>(bytes) / (1 << 30);
    const int decimals = gib < 9.995 ? 2 : gib < 99.95 ? 1 : 0;
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, gib, std::chars_format::fixed, decimals);
    return std::string(text, end.ptr) + " GiB";
}

// The text of v in the option's unit when it reads back the same, else in
// the SI unit: "800 kA/m", "812345.6 A/m".
std::string InUnitText(double v, long double factor, std::string_view unit, std::string_view si,
                       const std::function<Checked<double>(std::string_view)>& read) {
    const std::string in_unit =
        Shortest(static_cast<double>(static_cast<long double>(v) / factor)) + " " +
        std::string(unit);
    const Checked<double> back = read(in_unit);
    if (back.ok() && back.Value() == v) return in_unit;
    return Shortest(v) + " " + std::string(si);
}

Checked<double> MagnetizationFromText(std::string_view text) {
    const std::optional<Quantity> q = QuantityOf(text);
    const std::optional<double> v =
        q ? InSi(*q, {{"", 1000}, {"kA/m", 1000}, {"A/m", 1}}) : std::nullopt;
    if (!v || !(*v > 0)) return Refusal{Valid(MagneticKey::kMs)};
    return *v;
}

Checked<double> ExchangeFromText(std::string_view text) {
    const std::optional<Quantity> q = QuantityOf(text);
    const std::optional<double> v =
        q ? InSi(*q, {{"", 1e-12L}, {"pJ/m", 1e-12L}, {"J/m", 1}}) : std::nullopt;
    if (!v || !(*v >= 0)) return Refusal{Valid(MagneticKey::kExchange)};
    return *v;
}

Checked<double> AnisotropyFromText(std::string_view text) {
    const std::optional<Quantity> q = QuantityOf(text);
    const std::optional<double> v =
        q ? InSi(*q, {{"", 1}, {"J/m3", 1}, {"J/m^3", 1}, {"J/m³", 1}, {"kJ/m3", 1000}})
          : std::nullopt;
    if (!v) return Refusal{Valid(MagneticKey::kAnisotropy)};
    return *v;
}

}  // namespace

std::span<const MagneticParameterForm> MagneticParameterForms() {
    return kForms;
}

const MagneticParameterForm& MagneticParameterOf(MagneticKey key) {
    return kForms[static_cast<std::size_t>(key)];
}

const MagneticParameterForm* FindMagneticParameter(std::string_view name) {
    for (const MagneticParameterForm& form : kForms) {
        if (form.name == name) return &form;
    }
    return nullptr;
}

Checked<magnetics::Vec3> FieldVectorFromText(std::string_view text) {
    const Refusal refused{"is not a field X,Y,Z or H@ANGLE, " + std::string(kFieldUnits)};
    if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
        const std::optional<Quantity> q = QuantityOf(text.substr(0, at));
        std::optional<double> h;
        if (q) h = FieldInSi(*q);
        const std::optional<double> rad = AngleInRad(text.substr(at + 1));
        if (!h || !rad) return refused;
        const magnetics::Vec3 u = InPlane(*rad);
        return magnetics::Vec3{*h * u.x, *h * u.y, 0};
    }
    if (text.find(',') == std::string_view::npos) {
        if (QuantityOf(text)) {
            return Refusal{"is a magnitude without a direction: give X,Y,Z or H@ANGLE, " +
                           std::string(kFieldUnits)};
        }
        return refused;
    }
    const auto parts = Components(text);
    if (!parts) return refused;
    magnetics::Vec3 v;
    double* out[3] = {&v.x, &v.y, &v.z};
    for (int c = 0; c < 3; ++c) {
        const std::optional<double> h =
            FieldInSi({parts->first[static_cast<std::size_t>(c)], parts->second});
        if (!h) return refused;
        *out[c] = *h;
    }
    return v;
}

Checked<double> FieldMagnitudeFromText(std::string_view text) {
    const std::optional<Quantity> q = QuantityOf(text);
    const std::optional<double> h = q ? FieldInSi(*q) : std::nullopt;
    if (!h) return Refusal{"is not a field, " + std::string(kFieldUnits)};
    return *h;
}

Checked<magnetics::Vec3> DirectionFromText(std::string_view text) {
    const Refusal refused{"is not " + std::string(kAngleWords) + ", or a direction X,Y,Z"};
    if (text.find(',') == std::string_view::npos) {
        const std::optional<double> rad = AngleInRad(text);
        if (!rad) return refused;
        return InPlane(*rad);
    }
    const auto parts = Components(text);
    if (!parts || !parts->second.empty()) return refused;
    const magnetics::Vec3 v{parts->first[0], parts->first[1], parts->first[2]};
    const double n = magnetics::Norm(v);
    if (!(n > 0) || !std::isfinite(n)) return refused;
    return magnetics::Unit(v);
}

Checked<double> TimeFromText(std::string_view text) {
    const std::optional<Quantity> q = QuantityOf(text);
    const std::optional<double> t = q ? InSi(*q, {{"", 1e-9L},
                                                  {"ns", 1e-9L},
                                                  {"s", 1},
                                                  {"ms", 1e-3L},
                                                  {"us", 1e-6L},
                                                  {"µs", 1e-6L},
                                                  {"ps", 1e-12L},
                                                  {"fs", 1e-15L}})
                                      : std::nullopt;
    if (!t || !(*t > 0)) {
        return Refusal{"is not a time above 0, in ns (or with s, ms, us, µs, ns, ps or fs)"};
    }
    return *t;
}

std::string FieldVectorText(magnetics::Vec3 field) {
    return Shortest(field.x) + "," + Shortest(field.y) + "," + Shortest(field.z) + " A/m";
}

namespace {

// Reads "NX,NY", the cells along each side, into inputs.cells; "" or why
// not.
std::string SetCells(MagneticInputs& inputs, std::string_view text) {
    const std::size_t comma = text.find(',');
    const Refusal refused{Valid(MagneticKey::kCells)};
    if (comma == std::string_view::npos) return refused.reason;
    std::array<int, 2> counts{};
    const std::string_view parts[2] = {Trimmed(text.substr(0, comma)),
                                       Trimmed(text.substr(comma + 1))};
    for (int a = 0; a < 2; ++a) {
        const Checked<int> n =
            WholeFromText(parts[a], 1, magnetics::kMaxCellsPerSide, kOptionWhole);
        if (!n.ok()) {
            if (WholeFromText(parts[a], 1, 2147483647, kOptionWhole).ok()) {
                return "has more than " + std::to_string(magnetics::kMaxCellsPerSide) +
                       " cells along a side, the most the engine takes";
            }
            return refused.reason;
        }
        counts[static_cast<std::size_t>(a)] = n.Value();
    }
    inputs.cells = counts;
    return {};
}

}  // namespace

std::string SetMagneticParameter(MagneticInputs& inputs, MagneticKey key, std::string_view text) {
    const auto geometry = [&](DesignKey design, double& target) -> std::string {
        const Checked<DesignValue> v = DesignValueFromText(design, text);
        if (!v.ok()) return v.Reason();
        target = std::get<double>(v.Value());
        return {};
    };
    magnetics::Material& m = inputs.material;
    switch (key) {
        case MagneticKey::kTrackWidth:
            return geometry(DesignKey::kTrackWidth, inputs.track_width_um);
        case MagneticKey::kStripeHeight:
            return geometry(DesignKey::kStripeHeight, inputs.stripe_height_um);
        case MagneticKey::kThickness:
            return geometry(DesignKey::kThickness, inputs.thickness_nm);
        case MagneticKey::kCell: {
            std::string problem = geometry(DesignKey::kCell, inputs.cell_um);
            if (problem.empty()) inputs.cells.reset();
            return problem;
        }
        case MagneticKey::kCells:
            return SetCells(inputs, text);
        case MagneticKey::kMs:
            return MagnetizationFromText(text).Into(m.ms).Reason();
        case MagneticKey::kExchange:
            return ExchangeFromText(text).Into(m.exchange).Reason();
        case MagneticKey::kAnisotropy:
            return AnisotropyFromText(text).Into(m.anisotropy).Reason();
        case MagneticKey::kEasyAxis:
            return DirectionFromText(text).Into(m.easy_axis).Reason();
        case MagneticKey::kDamping: {
            const Checked<double> v = DoubleFromText(Trimmed(text), kDecimal);
            if (!v.ok() || !(v.Value() >= 0)) return Valid(MagneticKey::kDamping);
            m.damping = v.Value();
            return {};
        }
        case MagneticKey::kField:
            return FieldVectorFromText(text).Into(inputs.field).Reason();
        case MagneticKey::kBiasField:
            return FieldVectorFromText(text).Into(inputs.bias_field).Reason();
    }
    return {};
}

std::string MagneticText(const MagneticInputs& inputs, MagneticKey key) {
    const magnetics::Material& m = inputs.material;
    switch (key) {
        case MagneticKey::kTrackWidth:
            return Shortest(inputs.track_width_um) + " µm";
        case MagneticKey::kStripeHeight:
            return Shortest(inputs.stripe_height_um) + " µm";
        case MagneticKey::kThickness:
            return Shortest(inputs.thickness_nm) + " nm";
        case MagneticKey::kCell:
            return inputs.cells ? "" : Shortest(inputs.cell_um) + " µm";
        case MagneticKey::kCells:
            return inputs.cells ? std::to_string((*inputs.cells)[0]) + "," +
                                      std::to_string((*inputs.cells)[1])
                                : "";
        case MagneticKey::kMs:
            return InUnitText(m.ms, 1000, "kA/m", "A/m", MagnetizationFromText);
        case MagneticKey::kExchange:
            return InUnitText(m.exchange, 1e-12L, "pJ/m", "J/m", ExchangeFromText);
        case MagneticKey::kAnisotropy:
            return Shortest(m.anisotropy) + " J/m3";
        case MagneticKey::kEasyAxis:
            return Shortest(m.easy_axis.x) + "," + Shortest(m.easy_axis.y) + "," +
                   Shortest(m.easy_axis.z);
        case MagneticKey::kDamping:
            return Shortest(m.damping);
        case MagneticKey::kField:
            return FieldVectorText(inputs.field);
        case MagneticKey::kBiasField:
            return FieldVectorText(inputs.bias_field);
    }
    return {};
}

std::size_t MagneticRunBytes(const magnetics::Mesh& mesh, int threads) {
    // The integrator's states: m, its field, the stage and its field, seven
    // stages' slopes (three doubles a cell each), and two doubles a cell more.
    const std::size_t states = mesh.Cells() * (11 * 3 + 2) * sizeof(double);
    return magnetics::EffectiveField::Bytes(mesh, {true, std::max(1, threads)}) + states;
}

double ExchangeLength(const magnetics::Material& material) {
    return std::sqrt(2 * material.exchange / (magnetics::kMu0 * material.ms * material.ms));
}

Checked<magnetics::Film> MagneticFilmOf(const MagneticInputs& inputs,
                                        const std::function<std::string(std::string_view)>& named) {
    // By division: 3 nm is 3e-9 m exactly as that double, not 3 x 1e-9.
    const double w = inputs.track_width_um / 1e6, h = inputs.stripe_height_um / 1e6;
    const double t = inputs.thickness_nm / 1e9;
    const auto name = [&](MagneticKey key) { return named(MagneticParameterOf(key).name); };
    if (!(w > 0) || !(h > 0) || !(t > 0) || !std::isfinite(w * h * t)) {
        return Refusal{name(MagneticKey::kTrackWidth) + ", " + name(MagneticKey::kStripeHeight) +
                       " and " + name(MagneticKey::kThickness) +
                       ": the film's sides are too small or too large for SI units"};
    }
    double nx = 0, ny = 0;
    std::string source;
    if (inputs.cells) {
        nx = (*inputs.cells)[0];
        ny = (*inputs.cells)[1];
        source = name(MagneticKey::kCells);
    } else {
        const double c = inputs.cell_um / 1e6;
        source = name(MagneticKey::kCell);
        for (const auto& [side, key] :
             {std::pair{w, MagneticKey::kTrackWidth}, std::pair{h, MagneticKey::kStripeHeight}}) {
            if (c > side) {
                return Refusal{source + " and " + name(key) + ": a cell of " +
                               Shortest(inputs.cell_um) + " µm is larger than the side of " +
                               Shortest(side * 1e6) + " µm"};
            }
        }
        nx = std::max(1.0, std::round(w / c));
        ny = std::max(1.0, std::round(h / c));
    }
    const double limit = magnetics::kMaxCellsPerSide;
    if (!(nx <= limit) || !(ny <= limit) || nx * ny > static_cast<double>(magnetics::kMaxCells)) {
        return Refusal{source + ": " + Shortest(nx) + " x " + Shortest(ny) +
                       " cells are more than the engine takes, " +
                       std::to_string(magnetics::kMaxCellsPerSide) + " a side and " +
                       std::to_string(magnetics::kMaxCells) + " in all"};
    }
    magnetics::Mesh mesh;
    mesh.nx = static_cast<int>(nx);
    mesh.ny = static_cast<int>(ny);
    mesh.dx = w / mesh.nx;
    mesh.dy = h / mesh.ny;
    mesh.dz = t;
    if (const std::size_t bytes = MagneticRunBytes(mesh, 1); bytes > kMemoryBudgetBytes) {
        return Refusal{source + ": " + std::to_string(mesh.nx) + " x " + std::to_string(mesh.ny) +
                       " cells need about " + Gibibytes(bytes) + ", more than the budget of " +
                       Gibibytes(kMemoryBudgetBytes)};
    }
    magnetics::Film film = magnetics::Film::Uniform(mesh, inputs.material);
    if (const auto fault = magnetics::FilmFault(film)) {
        // The parameters are read as valid; what is left is a film whose
        // sizes are not numbers SI units hold.
        return Refusal{source + ": " + *fault};
    }
    return film;
}

}  // namespace velmorin

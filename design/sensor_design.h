// A design of either model as every front end gives it: the command line's
// options, a study file's columns, a design file's keys, the Inspector's
// panel and Python's keywords name the same parameters and accept and refuse
// the same texts with the same words.
//
// Three models:
//   exact     the window's run with its constants made parameters (design.h):
//             bias, rate, sweeps, rows, cols, base, amr; fields 0 to 1,
//             resistance from the bounds estimate unless asked otherwise
//   physical  the physical sensor model (physical_model.h): an element of
//             track width x stripe height and a thickness, its decay length,
//             bias and largest angle, its film's resistivity and AMR ratio,
//             a mesh size, and barber poles; fields -1 to 1, resistance from
//             current flow unless asked otherwise
//   micromagnetic  the micromagnetic sensor model
//             (micromagnetic/micromagnetic_model.h): the physical model's
//             element, film and poles, the engine's material (ms, exchange,
//             anisotropy, easy-axis, damping), the media field's direction
//             and decay, a bias field, hard-bias magnets, and the path of a
//             curve (from, to, branches) in field units; resistance from
//             current flow
// A design without a parameter of another model is of the exact model, so
// every command without one behaves as before. The element's parameters
// (its size, cell, film and poles) belong to the physical and the
// micromagnetic model and select the physical one alone; a parameter of
// the physical model only (decay-length, bias-angle, max-angle, window)
// selects it, and one of the micromagnetic model only selects that one.
// Parameters of two models together are refused.
//
// Physical parameters are read in the unit their option names, or with a
// unit suffix of the same kind (spaces before it allowed):
//   lengths  um, µm or nm       track-width, stripe-height, decay-length,
//                               cell, stripe-pitch, stripe-width (µm);
//                               thickness (nm)
//   angles   deg or rad         bias-angle, max-angle, current-angle,
//                               stripe-angle (deg)
//   ratios   %                  amr-ratio (%)
//   µΩ·cm                       resistivity (µΩ·cm)
//   fields   A/m, kA/m, Oe, mT, T   from, to, bias-field (kA/m); mT and T
//                               as mu0 H
//   magnetizations A/m, kA/m, mT, T  ms, hard-bias (kA/m); mT and T as mu0 M
//   exchange J/m or pJ/m        exchange (pJ/m)
//   energy densities J/m3 (J/m³), kJ/m3, MJ/m3   anisotropy (J/m³)
//   none                        stripe-ratio (K), damping
// (µ as U+00B5 or U+03BC). A vector (bias-field, and easy-axis given as one)
// is two or three numbers apart by commas or spaces, its unit once after the
// last ("5, 0 kA/m"); written with spaces ("5 0 0"), so it stands as one
// cell of a CSV line.
// Anything else after the number is refused. Values are kept in those units
// (PhysicalInputs), so what is written back reads as what was given; nm and
// µm convert by an exact division or multiplication by 1000 where the result
// is representable. Decimal numbers are [+-]digits[.digits][e[+-]digits],
// rounded once to double precision (the exact model's to single).
#pragma once

#include <array>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "exact/design.h"
#include "micromagnetic/micromagnetic_model.h"
#include "micromagnetic/sensor_loop.h"
#include "physical/physical_model.h"
#include "support/checked.h"

namespace velmorin {

enum class Model { kExact, kPhysical, kMicromagnetic };

// The physical parameters in the units of their options.
struct PhysicalInputs {
    double track_width_um = 4;
    double stripe_height_um = 2;
    double thickness_nm = 20;
    double decay_length_um = 0.5;
    double bias_angle_deg = 45;
    double max_angle_deg = 180 / std::numbers::pi;  // 1 rad
    double resistivity_uohm_cm = 20;
    double amr_ratio_percent = 2;
    double cell_um = 0.05;
    double current_angle_deg = 0;
    // Explicit shorting stripes, when any stripe parameter is given.
    bool stripes = false;
    double stripe_angle_deg = 45;
    double stripe_pitch_um = 1;
    double stripe_width_um = 0.4;
    double stripe_ratio = 10;

    bool operator==(const PhysicalInputs&) const = default;
};

// The same design in SI units, with its resistance method.
PhysicalDesign PhysicalDesignOf(const PhysicalInputs& inputs, ResistanceMethod method);

using Vector3 = std::array<double, 3>;

// The micromagnetic model's own parameters in the units of their options;
// its element, film and poles are the physical model's (PhysicalInputs).
struct MicromagneticInputs {
    double ms_ka_m = 800;
    double exchange_pj_m = 13;
    double anisotropy_j_m3 = 0;
    // The easy axis: an in-plane angle from the track, or a vector.
    std::optional<double> easy_axis_deg = 0;
    Vector3 easy_axis{1, 0, 0};
    double damping = 0.02;
    double field_angle_deg = 90;
    std::optional<double> field_decay_um;  // none: a uniform media field
    Vector3 bias_field_ka_m{0, 0, 0};
    double hard_bias_ka_m = 0;  // 0: no magnets
    double hard_bias_length_um = 1;
    double hard_bias_gap_um = 0.1;
    double from_ka_m = -20;
    double to_ka_m = 20;
    micromagnetic::Branches branches = micromagnetic::Branches::kBoth;

    bool operator==(const MicromagneticInputs&) const = default;
};

// The same design in SI units: the element, film and poles of `element`.
micromagnetic::MicromagneticDesign MicromagneticDesignOf(const PhysicalInputs& element,
                                                         const MicromagneticInputs& inputs);

struct SensorDesign {
    Model model = Model::kExact;
    Design exact;
    PhysicalInputs physical;  // the physical model's, and the micromagnetic model's element
    MicromagneticInputs micromagnetic;
    // As given; none: the model's own (bounds for the exact model, current
    // flow for the physical one).
    std::optional<ResistanceMethod> resistance;
    int points = kDefaultPoints;     // field steps of the metrics and studies
    double window = kDefaultWindow;  // the physical metrics' window, a fraction of full field

    bool operator==(const SensorDesign&) const = default;

    ResistanceMethod Method() const;
    DesignCase ExactCase() const { return {exact, points}; }
    PhysicalDesign Physical() const { return PhysicalDesignOf(physical, Method()); }
    micromagnetic::MicromagneticDesign Micromagnetic() const {
        return MicromagneticDesignOf(physical, micromagnetic);
    }
    // The micromagnetic model's path: from, to (A/m), points per branch,
    // branches.
    micromagnetic::LoopRange Range() const;
};

// Which models a parameter belongs to: one, the physical and the
// micromagnetic model (kElement: the element, its film and poles), or all.
enum class Scope { kExact, kPhysical, kBoth, kElement, kMicromagnetic };

// Whether a parameter of `scope` is one of `model`'s.
bool InModel(Scope scope, Model model);

enum class DesignKey {
    kBias,
    kRate,
    kSweeps,
    kRows,
    kCols,
    kBase,
    kAmr,
    kTrackWidth,
    kStripeHeight,
    kThickness,
    kDecayLength,
    kBiasAngle,
    kMaxAngle,
    kResistivity,
    kAmrRatio,
    kCell,
    kCurrentAngle,
    kStripeAngle,
    kStripePitch,
    kStripeWidth,
    kStripeRatio,
    kMs,
    kExchange,
    kAnisotropy,
    kEasyAxis,
    kDamping,
    kFieldAngle,
    kFieldDecay,
    kBiasField,
    kHardBias,
    kHardBiasLength,
    kHardBiasGap,
    kFrom,
    kTo,
    kBranches,
    kWindow,
    kResistance,
    kPoints,
};

struct DesignParameterForm {
    DesignKey key;
    std::string_view name;  // "track-width": option --track-width, study column and design key
    Scope scope;
    std::string_view placeholder;  // "W", for usage lines
    std::string_view valid_form;   // "a length above 0, in µm (or with um, µm or nm)"
    std::string_view meaning;      // one line for --help
};

// Every parameter, in DesignKey order: the exact model's, the element's and
// the physical model's, the micromagnetic model's own, then window,
// resistance and points. This is also the order of the output columns.
std::span<const DesignParameterForm> DesignParameterForms();

// The form named `name`, or nullptr.
const DesignParameterForm* FindDesignParameter(std::string_view name);
const DesignParameterForm& DesignParameterOf(DesignKey key);

// The unit a parameter's value is kept and written in, for labels beside
// its value: "µm", "nm", "rad", "deg", "%", "µΩ·cm", "kA/m", "pJ/m", "J/m³",
// or "" for plain numbers and words.
std::string_view DesignUnit(DesignKey key);

// A value as read: a whole number, a single (the exact model's decimals), a
// double in the unit of its option, a resistance method, a vector in the
// unit of its option, or the branches of a path.
using DesignValue =
    std::variant<int, float, double, ResistanceMethod, Vector3, micromagnetic::Branches>;

// Reads `text` as a value of the parameter, or says why not, to follow the
// text in a sentence ("is not a length: the unit 'deg' is not one of um, µm
// or nm").
Checked<DesignValue> DesignValueFromText(DesignKey key, std::string_view text);

// The text of a decimal number given in SI units (metres, radians, ohm
// metres, a plain ratio), as the Python module takes a bare number, in the
// form the parameter reads: the thickness "2e-08" is "2e1" (nm, the decimal
// point moved, no rounding), the bias angle "0.5" is "0.5 rad", the AMR
// ratio "0.02" is "0.02e2" (%). The exact model's parameters, the stripes'
// ratio, the window and the points have no unit: the text itself.
std::string TextOfSI(DesignKey key, std::string_view decimal);

// The SI unit TextOfSI takes a parameter's number in: "m", "rad", "Ω·m", or
// "" (a plain ratio or no unit).
std::string_view SIUnit(DesignKey key);

// The names of the resistance methods: "bounds", "current".
std::string_view MethodName(ResistanceMethod method);

// The names of a path's branches: "up", "down", "both".
std::string_view BranchesName(micromagnetic::Branches branches);

// A magnetic field's text, in kA/m unless its suffix names A/m, kA/m, Oe,
// mT or T (mu0 H), as the micromagnetic model's fields are read: the field in
// A/m, or why not, to follow the text ("is not a field: ...").
Checked<double> MagneticFieldFromText(std::string_view text);

// The model's name for messages: "exact", "physical", "micromagnetic".
std::string_view ModelName(Model model);

// The command line's option of a parameter, "--track-width": how the
// messages of every front end (the command line, the Python module) name it.
std::string OptionName(std::string_view name);

// The model that parameters select (in the order given), or why they cannot
// go together, naming two of them through `named`: "bias is a parameter of
// the exact model and cell one of the physical model; give parameters of
// one model" (`verb` "give"; a study file's header says "name").
Checked<Model> ModelOfParameters(std::span<const DesignParameterForm* const> forms,
                                 const std::function<std::string(std::string_view)>& named,
                                 std::string_view verb = "give");

// Collects the parameters a front end gives, in any order (a later value of
// the same parameter replaces an earlier one: a design file's, then the
// options beside it), and makes the design of them.
class DesignReader {
  public:
    // Reads and keeps one parameter, or says why not, to follow the text.
    Checked<void> Set(DesignKey key, std::string_view text);
    void SetValue(DesignKey key, const DesignValue& value);

    bool Given(DesignKey key) const;
    bool Empty() const { return given_.empty(); }

    // The design of the parameters given (defaults for the others), or why
    // they cannot go together or cannot run, in one line naming the
    // parameters through `named` ("--cell" on the command line, "cell" in a
    // file): "--cell and --stripe-height: 1.5 µm is above half the stripe
    // height (1 µm)".
    Checked<SensorDesign> Design(const std::function<std::string(std::string_view)>& named) const;
    // The physical design of a film and its barber poles alone (resistivity,
    // amr-ratio, current-angle and the stripe parameters), as the resistance
    // of a magnetization given cell by cell takes them: checked as a film,
    // its element not at all (the cells give their own).
    Checked<SensorDesign> FilmDesign(
        const std::function<std::string(std::string_view)>& named) const;

  private:
    std::vector<std::pair<DesignKey, DesignValue>> given_;
};

// Whether a design of valid parameters can run, or why not (the model's own
// cross checks: base + amr; the cell against the sides, the cells per side
// and the memory budget; a micromagnetic design's resistance by current
// flow, and its path's two ends apart).
Checked<void> CheckSensorDesign(const SensorDesign& design,
                                const std::function<std::string(std::string_view)>& named);

// Whether a design's figures can be read from its curve, or why not: a
// micromagnetic path that does not reach from 0 or below to 0 or above
// ("--from and --to: ...").
Checked<void> CheckMetricsRange(const SensorDesign& design,
                                const std::function<std::string(std::string_view)>& named);

// What a design that runs had better know, in one line, or "": a decay
// length under two cells, which the mesh does not resolve.
[[nodiscard]] std::string SensorDesignWarning(
    const SensorDesign& design, const std::function<std::string(std::string_view)>& named);

// Output: the parameters of a design as (name, text) pairs in the order of
// DesignParameterForms(): for the exact model its seven parameters, points,
// and resistance only when given; for the physical model every physical
// parameter (the stripe parameters empty without stripes), window,
// resistance and points; for the micromagnetic model the element's
// parameters, its own (field-decay empty for a uniform field), resistance
// and points. Numbers in the shortest text that reads back.
std::vector<std::pair<std::string_view, std::string>> DesignTexts(const SensorDesign& design);

// The text of one parameter's value in a design, as DesignTexts gives it
// ("" for the stripe parameters of a design without stripes).
std::string DesignText(const SensorDesign& design, DesignKey key);

// The same with the parameter's unit after a space, as design files write
// it ("20 nm", "45 deg", "2 %"; "" stays "", and a value without a unit is
// its text).
std::string DesignTextWithUnit(const SensorDesign& design, DesignKey key);

// The names of what differs between two designs, in form order (for legends).
std::vector<std::string_view> Differences(const SensorDesign& a, const SensorDesign& b);

}  // namespace velmorin

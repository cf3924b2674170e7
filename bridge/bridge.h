// A Wheatstone bridge of four copies of a design's element (circuit.h):
// the design's own element on one diagonal (R2, R3), its mirror on the other
// (R1, R4), run over the design's field sweep at a temperature, and the
// figures a datasheet states.
//
// The mirror. The two diagonals' barber poles are mirrored: a design with
// explicit shorting stripes at angle a gets stripes at -a on the other
// diagonal; one with a turned current phi, -phi; one without barber poles is
// given the classic pair, a current turned by +45 and -45 degrees. For a
// symmetric element without bias the mirrored element's curve is the
// element's at -H, so the output is odd in H.
//
// Fields. The design's field sweep: the physical model's fractions of full
// field from -1 to 1 (its metrics' points, with H = 0 among them); the
// micromagnetic model's path in kA/m (--from, --to, --branches), each state
// relaxed from the one before, both elements along the same path. Figures
// per unit of field say their unit in their names: "full_field" for the
// physical model, "ka_m" for the micromagnetic one. The figures read the
// transfer curve: the mean of the two branches at each field where a path
// has both (as the micromagnetic metrics read theirs), else its one branch,
// fields ascending, linear between the points; at zero field its value
// there (a point of it, or between two).
//
// Figures, at the bridge's temperature (the elements at zero field where a
// figure needs resistances):
//   bridge_resistance_ohm, output_resistance_ohm   circuit.h; power_mw V_s^2
//                        over the first
//   output_at_min_field_mv_per_v, output_at_max_field_mv_per_v
//                        V_out / V_s at the sweep's ends, mV/V
//   offset_mv_per_v      V_out / V_s at zero field (the mismatch's, and any
//                        the elements have of their own)
//   sensitivity_at_zero_mv_per_v_per_<unit>
//                        d(V_out / V_s)/dH at zero field: the central
//                        difference over the points beside a point
//                        (one-sided at an end), linear between points
//   linear_range_<unit>  as the exact model reads its linear range, on each
//                        side of zero: the largest |H_m| such that every
//                        point between 0 and H_m lies within 1 % of
//                        |V(H_m) - V(0)| from the chord from (0, V(0)) to
//                        (H_m, V(H_m)), the first point always; the smaller
//                        of the two sides (as the micromagnetic metrics read
//                        theirs)
//   johnson_noise_nv_per_sqrt_hz, hooge_noise_at_1hz_nv_per_sqrt_hz
//                        sqrt(S_J), sqrt(S_H(1 Hz)); corner_frequency_hz
//   noise_at_1hz_nv_per_sqrt_hz, noise_at_1khz_nv_per_sqrt_hz   e_n(f)
//   detectivity_at_1hz_<field>_per_sqrt_hz, detectivity_at_1khz_...
//                        e_n(f) / |V_s sensitivity|: nT/sqrt(Hz) for field
//                        units of A/m (B = mu_0 H), full field/sqrt(Hz) for
//                        the physical model; none without sensitivity
//   hysteresis_mv_per_v  (micromagnetic) the largest |V_up(H) - V_down(H)|
//                        of the two branches at the same field; none with
//                        one branch
// A figure that is not finite is none (null in JSON, empty in CSV).
//
// Temperature (circuit.h): at T the elements' designs have the resistivity
// rho (1 + tcr (T - 300 K)) and the AMR ratio a (1 + amr-tc (T - 300 K));
// a shorting stripe keeps its conductivity's ratio to the film's. A
// micromagnetic element's Ms follows Bloch's law, Ms(T) = Ms(0) (1 -
// (T/T_C)^(3/2)), its Ms(0) from the design's Ms at 300 K (its exchange and
// anisotropy kept). The elements are run afresh at every temperature that
// changes them; with all coefficients 0 (and no Ms to follow T) every figure
// but the noise is the same at every temperature, and the noise is
// Johnson's 4 k_B T R.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_parameters.h"
#include "bridge/circuit.h"
#include "design/sensor_design.h"
#include "design/sensor_run.h"
#include "magnetics/hysteresis.h"
#include "physical/step_costs.h"
#include "support/run_watch.h"

namespace velmorin {

// The unit of a design's field: the physical model's fraction of full
// field, the micromagnetic model's kA/m.
enum class FieldUnit { kFullField, kKiloAmperePerMetre };

FieldUnit FieldUnitOf(const SensorDesign& design);

struct BridgeElements {
    SensorDesign plus;     // R2 and R3: the design's element (with +45 degrees if it had no poles)
    SensorDesign minus;    // R1 and R4: its poles mirrored
    bool stripes = false;  // the poles are shorting stripes (else a turned current)
    double pole_angle_deg = 0;  // the plus element's angle; the minus element's is its negative
};

// The two elements of a design of the physical or micromagnetic model.
BridgeElements ElementsOf(const SensorDesign& design);

// The design with its film at `temperature_k` (resistivity and AMR ratio by
// the coefficients of `inputs`; a micromagnetic design's Ms by Bloch's law).
SensorDesign DesignAtTemperature(const SensorDesign& design, const BridgeInputs& inputs,
                                 double temperature_k);

// Why the bridge of a design at these inputs cannot run, the first that
// applies, or "": a design of the exact model; a micromagnetic path that
// does not reach zero field (MetricsRangeProblem), or a Curie temperature
// not above 300 K, where its Ms holds; a temperature (the inputs' own, or
// each of `temperatures_k` when any are given) beyond the Curie
// temperature (or at it, for a micromagnetic element, which has no
// magnetization there), or one that leaves the film no resistivity or an
// AMR ratio at or below -100 %. Parameters are named through `named`
// ("--tcr" on the command line).
[[nodiscard]] std::string BridgeProblem(const SensorDesign& design, const BridgeInputs& inputs,
                                        std::span<const double> temperatures_k,
                                        const std::function<std::string(std::string_view)>& named);

// The fields the bridge of a physical design is run at: its metrics fields
// (zero field among them). A micromagnetic design's are its path's.
std::vector<double> BridgeFields(const SensorDesign& design);

// The film's volume of one element, m^3.
double FilmVolume(const SensorDesign& design);

struct BridgePoint {
    double field = 0;                                   // in the design's field unit (FieldUnitOf)
    magnetics::Branch branch = magnetics::Branch::kUp;  // of a micromagnetic path
    double plus_ohm = 0;                                // R3 (R2 is (1 + mismatch) times it)
    double minus_ohm = 0;                               // R1 and R4
    double output_mv_per_v = 0;
};

// The bridge's points from its elements' resistances at the same fields of
// a path (every point on the up branch without `branches`).
std::vector<BridgePoint> BridgeCurveOf(std::span<const double> fields,
                                       std::span<const double> plus_ohm,
                                       std::span<const double> minus_ohm, double mismatch_percent,
                                       std::span<const magnetics::Branch> branches = {});

// The arms at one point.
BridgeArms ArmsAt(const BridgePoint& point, double mismatch_percent);

struct BridgeFigures {
    double bridge_resistance_ohm = 0;
    double output_resistance_ohm = 0;
    double power_mw = 0;
    double output_at_min_field_mv_per_v = 0;
    double output_at_max_field_mv_per_v = 0;
    double offset_mv_per_v = 0;
    double sensitivity_mv_per_v = 0;  // per unit field
    std::optional<double> linear_range;
    double johnson_noise_nv = 0;  // per sqrt(Hz), as the noise below
    double hooge_noise_at_1hz_nv = 0;
    std::optional<double> corner_frequency_hz;  // none without Johnson noise
    double noise_at_1hz_nv = 0;
    double noise_at_1khz_nv = 0;
    std::optional<double> detectivity_at_1hz;  // nT or full field, per sqrt(Hz)
    std::optional<double> detectivity_at_1khz;
    std::optional<double> hysteresis_mv_per_v;  // two branches only
};

// V_out / V_s in mV/V of the curve the figures read at `field`: its value
// at a point there, else linear between the two points around it, the end's
// beyond either end. A path of two branches is read at their mean.
double TransferOutputAt(std::span<const BridgePoint> curve, double field);

// The figures of a bridge's points (a path of one or two branches whose
// fields reach from 0 or below to 0 or above, at least two of them) at
// `temperature_k`, of elements of `film_volume_m3` each.
BridgeFigures BridgeFiguresOf(std::span<const BridgePoint> curve, const BridgeInputs& inputs,
                              double temperature_k, double film_volume_m3, FieldUnit unit);

struct BridgeResult {
    double temperature_k = 0;
    std::vector<BridgePoint> curve;
    BridgeFigures figures;
    bool converged = true;     // every element's current flow reached its tolerance
    int unsettled_points = 0;  // micromagnetic states that did not settle, of both elements
    bool stopped = false;      // its watch stopped it: nothing else here is to be used
};

// The bridge of a design without a BridgeProblem at the inputs' temperature.
// Throws std::bad_alloc when memory runs out. With a watch, the runs add
// their work to it and end, stopped, once it is stopped; `each` sees every
// point of the elements' curves (sensor_run.h) and stops them when it
// returns false.
BridgeResult RunBridge(const SensorDesign& design, const BridgeInputs& inputs,
                       RunWatch* watch = nullptr, const EachPoint& each = {});

// The same at each temperature, in order (the inputs' own temperature
// unused); elements that a temperature leaves as they were are not run
// again.
std::vector<BridgeResult> RunBridgeTemperatures(const SensorDesign& design,
                                                const BridgeInputs& inputs,
                                                std::span<const double> temperatures_k,
                                                RunWatch* watch = nullptr,
                                                const EachPoint& each = {});

// The work of a bridge at `temperatures` temperatures (each element run at
// each: an upper estimate).
Work BridgeWork(const SensorDesign& design, int temperatures);

// Every figure by name and unit, in output order, with its value (none
// where it is none or not finite).
struct NamedFigure {
    std::string name;  // "sensitivity_at_zero_mv_per_v_per_full_field"
    std::string unit;  // for people: "mV/V per full field"
    std::optional<double> value;
};
std::vector<NamedFigure> NamedFigures(const BridgeFigures& figures, FieldUnit unit);

// The figures' names alone, as NamedFigures gives them.
std::vector<std::string> BridgeFigureNames(FieldUnit unit);

}  // namespace velmorin

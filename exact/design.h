// A sensor design: the run of the window with its constants made parameters.
//
// A design is the bias and rate of the biased sweeps, the number of sweeps
// (odd: pairs A -> B, B -> A and one more A -> B), the grid size and the
// resistivity law rho = base + amr cos^2(theta). The default design is the
// window's run (bias 1, rate 0.01, 401 sweeps, 16 x 32, base 1, amr 0.01) and
// goes through the same code (run.h): RelaxAt(position) is
// RelaxDesign(Design{}, MediaFieldFromPosition(position)).
//
// Parameters arrive as text (command-line options, cells of a study file)
// and are read, each in its one valid form, by the design layer's parameter
// table (design/sensor_design.h), within the limits below.
// With rate 0..1 every new angle lies between its neighbours' average and
// the bias, so angles stay between min(0, bias) and max(1, bias) and nothing
// overflows; with base and base + amr positive the resistance estimate
// divides only by positive sums.
#pragma once

#include <string_view>

#include "support/checked.h"

namespace velmorin {

// The window's run, the default design.
inline constexpr float kBias = 1.0f;
inline constexpr float kRate = 0.01f;
inline constexpr float kBase = 1.0f;
inline constexpr float kMagnitude = 0.01f;
inline constexpr int kSweepPairs = 200;
inline constexpr int kSweeps = 2 * kSweepPairs + 1;
inline constexpr int kWindowRows = 16;
inline constexpr int kWindowCols = 32;

inline constexpr int kMinGridSize = 3;
inline constexpr int kMaxGridSize = 4096;
inline constexpr int kDefaultPoints = 101;
inline constexpr int kMinPoints = 2;
inline constexpr int kMaxPoints = 10001;

struct Design {
    float bias = kBias;
    float rate = kRate;
    int sweeps = kSweeps;
    int rows = kWindowRows;
    int cols = kWindowCols;
    float base = kBase;
    float amr = kMagnitude;

    bool operator==(const Design&) const = default;
};

// A design and the number of field steps of its metrics: one line of a study.
struct DesignCase {
    Design design;
    int points = kDefaultPoints;

    bool operator==(const DesignCase&) const = default;
};

// Whether a design of valid parameters can run, or why not (base + amr):
// "base + amr is 1 + -1, not above 0".
Checked<void> CheckDesign(const Design& design);

// The field for a decimal text from 0 to 1, rounded once to single precision:
// "0.37" gives exactly MediaFieldFromPosition(63). Refused as the rate is
// (design/sensor_design.h).
Checked<float> FieldFromDecimal(std::string_view text);

}  // namespace velmorin

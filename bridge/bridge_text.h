// A bridge's results as text for people, JSON and CSV, for the command line,
// a study's rows and the Python module alike.
//
// Parameters first: the element's design (DesignTexts), the bridge's own
// (BridgeParameterForms, in their units; with a table of temperatures
// "temperatures" as given instead of "temperature"), then "poles" (current or
// stripes) and "pole_angle_deg", the angle of the design's diagonal (the
// other's is its negative). Then the figures (NamedFigures), numbers in the
// shortest text that reads back, none as null in JSON and an empty cell in
// CSV.
//
// One temperature:
//   JSON  one object: the parameters, the figures and "curve": {"field",
//         "output_mv_per_v", "resistance_plus_ohm", "resistance_minus_ohm"},
//         arrays over the sweep's fields
//   CSV   a header and one row: the parameters and the figures
//   text  a line per parameter and per figure: name, value, unit
// A table of temperatures:
//   JSON  the parameters and "temperatures": an array of objects, each
//         "temperature_c", "temperature_k" and the figures
//   CSV   a header "temperature_c,temperature_k," and the figures' names,
//         then a row per temperature
//   text  the parameters, then a table of the temperature and the figures
//         that move with it: sensitivity, offset, detectivity at 1 Hz and
//         1 kHz, the bridge's resistance
// Every text ends in a newline.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/bridge.h"

namespace velmorin {

// What the bridge is run for: its element's design, its own parameters, and
// the temperatures of a table ("" and none for one temperature).
struct BridgeCase {
    SensorDesign design;
    BridgeInputs inputs;
    std::string temperatures_text;               // as given, "-40:125:5"
    std::vector<RangeTemperature> temperatures;  // empty: the inputs' temperature
};

// The parameters as (name, text) pairs, in output order ("" for none).
std::vector<std::pair<std::string, std::string>> BridgeParameterTexts(const BridgeCase& bridge);

std::string BridgeJson(const BridgeCase& bridge, const BridgeResult& result);

// The entries the JSON texts are written from: the parameters (words,
// vectors and ranges words; none for ""), and the figures of one result (a
// figure that has no value none).
OutputTable BridgeParameterTable(const BridgeCase& bridge);
OutputTable BridgeFigureTable(const BridgeCase& bridge, const BridgeResult& result);
// One object of a table's "temperatures": "temperature_c", "temperature_k",
// then the figures of the k-th temperature's result.
OutputTable BridgeTemperatureTable(const BridgeCase& bridge, std::size_t k,
                                   const BridgeResult& result);
std::string BridgeCsv(const BridgeCase& bridge, const BridgeResult& result);
std::string BridgeText(const BridgeCase& bridge, const BridgeResult& result);

// A study's cells: the bridge's parameters after the design's (no line end).
std::string BridgeCsvHeaderCells(const BridgeCase& bridge);
std::string BridgeCsvCells(const BridgeCase& bridge, const BridgeResult& result);
// The parameters' cells alone, of a bridge that has no figures.
std::string BridgeCsvParameterCells(const BridgeCase& bridge);

std::string BridgeTableJson(const BridgeCase& bridge, std::span<const BridgeResult> results);
std::string BridgeTableCsv(const BridgeCase& bridge, std::span<const BridgeResult> results);
std::string BridgeTableText(const BridgeCase& bridge, std::span<const BridgeResult> results);

}  // namespace velmorin

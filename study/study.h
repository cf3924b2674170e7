// A design study: many designs from a CSV file, their metrics on several
// threads, one output row per design in input order.
//
// Input: a header line naming design parameters (any of those of
// sensor_design.h, each at most once, in any order: the exact model's, or the
// physical model's with their units, and window, resistance, points), then
// one design per line with a value for every named column; unnamed
// parameters keep their defaults. Every design of a file is of one model: a
// physical column makes them all physical. Fields are
// separated by commas and may be padded with spaces or tabs; lines may end in
// CRLF; empty lines are skipped; a UTF-8 byte order mark before the header is
// ignored. Design i (from 0, counting designs, not file lines) is the i-th
// non-empty line after the header.
//
// Output: "design," + SensorMetricsCsvHeader() + ",error" (for the exact
// model with its own method MetricsCsvHeader(), as always), then one row per
// design: its index, its parameters and figures, and an empty error cell, or,
// for a
// design that failed a check of its own while running (DesignFault), empty
// figures and the reason. Rows come in design order whatever the number of
// threads, and each row depends only on its design, so the bytes are the
// same for any --jobs. The designs start longest first, by their estimated
// work (design/work_estimate.h), so that the threads finish together. Any other failure of a run
// (out of memory, say) stops the whole study before a single row is written: a row never depends on
// how short the machine ran of something.
//
// A bridge study: a header that also names parameters of the bridge of four
// elements (bridge/bridge_parameters.h: supply, mismatch, temperature, ...)
// gives every design its bridge, with the line's values and the other
// bridge parameters' defaults; its elements are of the physical model
// unless the columns name the micromagnetic one, and exact-model columns
// cannot go with it. Its output has, between the figures and the error, the
// bridge's parameters, poles and figures (bridge_text.h's study cells); a
// design whose bridge cannot run at its values (BridgeProblem) is refused
// with its line.
//
// Shards: shard K/N runs the designs with i mod N = K. Its rows are exactly
// the whole study's rows of those designs, so the shards' outputs, headers
// dropped and rows sorted by the design column, are the whole study's rows.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"
#include "design/metrics.h"
#include "design/sensor_design.h"
#include "design/sensor_run.h"
#include "exact/design.h"
#include "study/design_fault.h"
#include "support/checked.h"

namespace velmorin {

struct Study {
    Model model = Model::kExact;
    // The design whose parameters head the output: the defaults of the
    // model with the file's columns (its resistance method named when the
    // file names one), when the file holds no design.
    SensorDesign header;
    std::vector<SensorDesign> designs;
    // A bridge study's: the header's bridge and each design's (as many as
    // the designs); none for a study of elements alone.
    bool bridge = false;
    BridgeInputs header_bridge;
    std::vector<BridgeInputs> bridges;
};

// The longest line of a study file, in bytes without its line end ("\n" or
// "\r\n"); a design needs far fewer.
inline constexpr std::size_t kMaxStudyLineBytes = 4096;

// Reads a study file's text: its designs, or one line naming the line and, for
// a bad field, the column: "line 3, column 2 (rate): '1.5' is outside 0 to 1";
// a physical design whose parameters do not go together names them: "line 3:
// cell and stripe-height: 1.5 µm is above half the stripe height (1 µm)".
// A line longer than kMaxStudyLineBytes is refused with the column where it
// passes the limit.
Checked<Study> ParseStudy(std::string_view text);

struct Shard {
    int index = 0;  // K, 0 <= K < count
    int count = 1;  // N >= 1
};

// "K/N" with whole numbers 0 <= K < N (either may have a sign: "+0/2",
// "-0/2"); refused with the reason, to follow the text in a sentence ("has
// K = 3, not below N = 3", "has N above the limit of 2147483647").
Checked<Shard> ParseShard(std::string_view text);

// The designs of a shard: i with i mod count = index, ascending.
std::vector<std::size_t> ShardDesigns(std::size_t designs, Shard shard);

std::string StudyCsvHeader(const Study& study);  // ends in '\n'

// Runs one design and returns its output row, ending in '\n'. A design that
// fails a check of its own (DesignFault) gets a row with its reason; any
// other exception of the run goes on to the caller.
using DesignRunner = std::function<SensorMetrics(const SensorDesign&)>;
SensorMetrics StudyMetrics(const SensorDesign& design);  // MetricsOfDesign
std::string StudyRow(std::size_t index, const SensorDesign& design,
                     const DesignRunner& run = StudyMetrics);

// A bridge study's row: the design's as above, then its bridge's cells
// (empty figures beside the reason when either run fails a check of its own).
using BridgeRunner = std::function<BridgeResult(const SensorDesign&, const BridgeInputs&)>;
// A bridge figure's name in a study's row: "bridge_" and its name where the
// element's figures have that name too (a micromagnetic design's
// "linear_range_ka_m"), else its own.
std::string StudyBridgeFigureName(const SensorDesign& design, std::string_view name);
BridgeResult StudyBridge(const SensorDesign& design, const BridgeInputs& inputs);  // RunBridge
std::string StudyBridgeRow(std::size_t index, const SensorDesign& design,
                           const BridgeInputs& inputs, const DesignRunner& run = StudyMetrics,
                           const BridgeRunner& bridge = StudyBridge);

struct StudyProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    double seconds = 0;  // since the start
};

// "  120/1000 designs, 35.2/s, 25 s left" (no line end).
std::string ProgressText(const StudyProgress& progress);

struct StudyRun {
    Shard shard;
    int jobs = 1;  // threads, at least 1; more than the designs are not started
    DesignRunner run = StudyMetrics;
    BridgeRunner bridge = StudyBridge;  // a bridge study's bridges
    // Receives every row in design order, on the calling thread, once all of
    // them are done; returning false stops the writing.
    std::function<bool(std::string_view row)> write;
    // Called on the calling thread as designs are done, at most every
    // `progress_interval` seconds, and once when all are; may be empty.
    std::function<void(const StudyProgress&)> progress;
    double progress_interval = 0.25;
};

// Why a study stopped: the run of a design failed, not by a fault of its own.
// what() is "design 5: out of memory"; `cause` is what the run threw.
class StudyStopped : public std::runtime_error {
  public:
    StudyStopped(std::size_t design, std::exception_ptr cause);
    // Whether the run ran out of memory (threw std::bad_alloc).
    bool OutOfMemory() const;
    std::size_t design;
    std::exception_ptr cause;
};

// Runs the shard's designs on `jobs` threads, then writes their rows. Returns
// false when `write` stopped it. When a run throws anything but a
// DesignFault, no further design is started, nothing is written, and
// StudyStopped names the lowest design that failed so. Throws
// std::system_error when no thread can be started.
bool RunStudy(const Study& study, const StudyRun& run);

}  // namespace velmorin

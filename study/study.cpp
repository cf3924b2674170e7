#include "study/study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "bridge/bridge_text.h"
#include "design/work_estimate.h"
#include "physical/step_costs.h"
#include "support/csv_text.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin {
namespace {

std::string Where(std::size_t line, std::size_t column, std::string_view name) {
    std::string where = "line " + std::to_string(line) + ", column " + std::to_string(column);
    if (!name.empty()) where += " (" + std::string(name) + ")";
    return where + ": ";
}

// What a run threw, in words for a one-line message.
std::string FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return EscapedText(e.what(), kAllCharacters);
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

// The reason as one quoted CSV cell.
std::string QuotedCell(const std::string& reason) {
    std::string cell = "\"";
    for (const char c : EscapedText(reason, kAllCharacters)) {
        if (c == '"') cell += '"';
        cell += c;
    }
    return cell + '"';
}

BridgeCase CaseOf(const SensorDesign& design, const BridgeInputs& inputs) {
    BridgeCase bridge;
    bridge.design = design;
    bridge.inputs = inputs;
    return bridge;
}

// The columns of a study file: each a design parameter or one of the
// bridge's (the other entry null).
struct StudyColumns {
    std::vector<const DesignParameterForm*> design;
    std::vector<const BridgeParameterForm*> bridge;

    bool empty() const { return design.empty(); }
    std::size_t size() const { return design.size(); }
    std::string_view Name(std::size_t c) const {
        return design[c] != nullptr ? design[c]->name : bridge[c]->name;
    }
};

// The columns a header line names, or why not.
Checked<StudyColumns> HeaderColumns(const std::vector<std::string>& fields,
                                    std::size_t line_number) {
    StudyColumns columns;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const DesignParameterForm* form = FindDesignParameter(fields[c]);
        const BridgeParameterForm* bridge_form =
            form == nullptr ? FindBridgeParameter(fields[c]) : nullptr;
        if (form == nullptr && bridge_form == nullptr) {
            std::string names;
            for (const DesignParameterForm& f : DesignParameterForms())
                names += (names.empty() ? "" : ", ") + std::string(f.name);
            std::string bridge_names;
            for (const BridgeParameterForm& f : BridgeParameterForms())
                bridge_names += (bridge_names.empty() ? "" : ", ") + std::string(f.name);
            return Refusal{Where(line_number, c + 1, {}) + QuotedText(fields[c]) +
                           " is not a run parameter (" + names + ") nor one of the bridge (" +
                           bridge_names + ")"};
        }
        const auto& designs = columns.design;
        const auto& bridges = columns.bridge;
        if ((form != nullptr && std::find(designs.begin(), designs.end(), form) != designs.end()) ||
            (bridge_form != nullptr &&
             std::find(bridges.begin(), bridges.end(), bridge_form) != bridges.end()))
            return Refusal{Where(line_number, c + 1, {}) + QuotedText(fields[c]) +
                           " is named twice"};
        columns.design.push_back(form);
        columns.bridge.push_back(bridge_form);
    }
    return columns;
}

// The model the columns decide for every design of the file (a bridge
// study's elements the physical model's unless the columns name the
// micromagnetic one), set into the study with its header design, or why the
// columns do not go together.
Checked<void> SetModel(const StudyColumns& columns, std::size_t line_number, Study& study) {
    std::vector<const DesignParameterForm*> design_columns;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns.design[c] != nullptr) design_columns.push_back(columns.design[c]);
        if (columns.bridge[c] != nullptr) study.bridge = true;
    }
    const Checked<Model> model = ModelOfParameters(
        design_columns, [](std::string_view name) { return QuotedText(name); }, "name");
    if (!model.ok()) return Refusal{"line " + std::to_string(line_number) + ": " + model.Reason()};
    study.model = model.Value();
    if (study.bridge && study.model == Model::kExact) {
        // A bridge's elements are the physical model's by default, never the
        // exact model's.
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns.design[c] != nullptr && columns.design[c]->scope == Scope::kExact) {
                return Refusal{Where(line_number, c + 1, {}) + QuotedText(columns.design[c]->name) +
                               " is a parameter of the exact model, and the bridge is made of "
                               "elements of the physical or the micromagnetic model"};
            }
        }
        study.model = Model::kPhysical;
    }
    study.header.model = study.model;
    if (std::find(columns.design.begin(), columns.design.end(),
                  &DesignParameterOf(DesignKey::kResistance)) != columns.design.end())
        study.header.resistance = study.header.Method();
    return {};
}

// The design of a line's values read into `reader` and `bridge`, or why the
// line is refused.
Checked<void> ReadLine(const std::vector<std::string>& fields, const StudyColumns& columns,
                       std::size_t line_number, DesignReader& reader, BridgeInputs& bridge) {
    if (fields.size() > columns.size()) {
        return Refusal{Where(line_number, columns.size() + 1, {}) + "more values than the " +
                       std::to_string(columns.size()) + " columns of the header"};
    }
    if (fields.size() < columns.size()) {
        return Refusal{Where(line_number, fields.size() + 1, columns.Name(fields.size())) +
                       "missing value"};
    }
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (fields[c].empty())
            return Refusal{Where(line_number, c + 1, columns.Name(c)) + "empty value"};
        if (columns.bridge[c] != nullptr) {
            const BridgeKey key = columns.bridge[c]->key;
            const Checked<double> value = BridgeValueFromText(key, fields[c]);
            if (!value.ok()) {
                return Refusal{Where(line_number, c + 1, columns.Name(c)) + QuotedText(fields[c]) +
                               " " + value.Reason()};
            }
            SetBridgeValue(bridge, key, value.Value());
            continue;
        }
        if (const Checked<void> read = reader.Set(columns.design[c]->key, fields[c]); !read.ok()) {
            return Refusal{Where(line_number, c + 1, columns.design[c]->name) +
                           QuotedText(fields[c]) + " " + read.Reason()};
        }
    }
    return {};
}

// The design of one line of values under the header's columns, with its
// bridge in `bridge` for a bridge study, or why not.
Checked<SensorDesign> DesignOfLine(const std::vector<std::string>& fields,
                                   const StudyColumns& columns, std::size_t line_number,
                                   const Study& study, BridgeInputs& bridge) {
    DesignReader reader;
    if (Checked<void> read = ReadLine(fields, columns, line_number, reader, bridge); !read.ok())
        return Refusal{read.Reason()};
    // A file's messages name parameters as its header does.
    const auto named = [](std::string_view name) { return std::string(name); };
    const auto on_line = [line_number](const std::string& reason) {
        return Refusal{"line " + std::to_string(line_number) + ": " + reason};
    };
    Checked<SensorDesign> design = reader.Design(named);
    if (design.ok()) {
        if (const Checked<void> range = CheckMetricsRange(design.Value(), named); !range.ok())
            return on_line(range.Reason());
        if (!study.bridge) return design;
        SensorDesign element = design.Value();
        element.model = study.model;
        std::string problem = CheckSensorDesign(element, named).Reason();
        if (problem.empty()) problem = BridgeProblem(element, bridge, {}, named);
        if (!problem.empty()) return on_line(problem);
        return element;
    }
    // base + amr not above 0 is named at the amr column, which a file must
    // have for it (only a negative amr can do it).
    constexpr std::string_view kBaseAndAmr = "base and amr: ";
    if (study.model == Model::kExact && design.Reason().starts_with(kBaseAndAmr)) {
        std::size_t column = 1;
        while (columns.design[column - 1] == nullptr ||
               columns.design[column - 1]->key != DesignKey::kAmr)
            ++column;
        return Refusal{Where(line_number, column, columns.design[column - 1]->name) +
                       design.Reason().substr(kBaseAndAmr.size())};
    }
    return on_line(design.Reason());
}

// Why a line is too long, naming the column where it passes the limit, or
// nothing.
Checked<void> CheckLineLength(std::string_view line, std::size_t line_number,
                              const StudyColumns& columns) {
    if (line.size() <= kMaxStudyLineBytes) return {};
    const std::string_view kept = line.substr(0, kMaxStudyLineBytes);
    const auto column = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), ',')) + 1;
    const std::string_view name =
        !columns.empty() && column <= columns.size() ? columns.Name(column - 1) : "";
    return Refusal{Where(line_number, column, name) + "the line is longer than " +
                   std::to_string(kMaxStudyLineBytes) + " bytes, the most a line may hold"};
}

}  // namespace

Checked<Study> ParseStudy(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

    StudyColumns columns;
    Study parsed;
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (Checked<void> length = CheckLineLength(line, line_number, columns); !length.ok())
            return Refusal{length.Reason()};
        if (TrimmedText(line).empty()) continue;

        const std::vector<std::string> fields = CsvCells(line, {.trimmed = true}).Value();
        if (columns.empty()) {
            Checked<StudyColumns> header = HeaderColumns(fields, line_number);
            if (!header.ok()) return Refusal{header.Reason()};
            columns = header.Value();
            if (Checked<void> model = SetModel(columns, line_number, parsed); !model.ok())
                return Refusal{model.Reason()};
            continue;
        }
        BridgeInputs bridge;
        Checked<SensorDesign> design = DesignOfLine(fields, columns, line_number, parsed, bridge);
        if (!design.ok()) return Refusal{design.Reason()};
        if (parsed.bridge) parsed.bridges.push_back(bridge);
        parsed.designs.push_back(design.Value());
    }
    if (columns.empty()) return Refusal{"line 1: no header naming run parameters"};
    if (!parsed.designs.empty()) parsed.header = parsed.designs.front();
    if (!parsed.bridges.empty()) parsed.header_bridge = parsed.bridges.front();
    return parsed;
}

Checked<Shard> ParseShard(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return Refusal{"is not K/N, two whole numbers"};
    const std::string_view index_text = text.substr(0, slash);
    const std::string_view count_text = text.substr(slash + 1);
    const Checked<int> index = WholeFromText(index_text, INT_MIN, INT_MAX, kDigitsWhole);
    const Checked<int> count = WholeFromText(count_text, INT_MIN, INT_MAX, kDigitsWhole);
    const auto whole = [](const Checked<int>& read) { return read.Reason() != kNotAWholeNumber; };
    if (!whole(index) || !whole(count)) return Refusal{"is not K/N, two whole numbers"};
    // Read, but beyond an int: the sign tells which way.
    const auto negative = [](std::string_view digits) { return digits.front() == '-'; };
    if (!count.ok()) {
        if (negative(count_text)) return Refusal{"has N below 1; N must be at least 1"};
        return Refusal{"has N above the limit of " + std::to_string(INT_MAX)};
    }
    const int n = count.Value();
    if (n < 1) return Refusal{"has N = " + std::to_string(n) + "; N must be at least 1"};
    const std::string below_n = "not below N = " + std::to_string(n);
    if (!index.ok()) {
        if (negative(index_text)) return Refusal{"has K below 0"};
        return Refusal{"has K above " + std::to_string(INT_MAX) + ", " + below_n};
    }
    const int k = index.Value();
    if (k < 0) return Refusal{"has K = " + std::to_string(k) + ", below 0"};
    if (k >= n) return Refusal{"has K = " + std::to_string(k) + ", " + below_n};
    return Shard{k, n};
}

std::vector<std::size_t> ShardDesigns(std::size_t designs, Shard shard) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = static_cast<std::size_t>(shard.index); i < designs;
         i += static_cast<std::size_t>(shard.count))
        chosen.push_back(i);
    return chosen;
}

std::string StudyBridgeFigureName(const SensorDesign& design, std::string_view name) {
    const auto own = FigureNames(design.model);
    if (std::find(own.begin(), own.end(), name) != own.end()) return "bridge_" + std::string(name);
    return std::string(name);
}

std::string StudyCsvHeader(const Study& study) {
    std::string header = "design," + SensorMetricsCsvHeader(study.header);
    if (study.bridge) {
        // The bridge's parameters, then its figures, none named as the
        // element's.
        const std::string cells = BridgeCsvHeaderCells(CaseOf(study.header, study.header_bridge));
        const std::vector<std::string> figures = BridgeFigureNames(FieldUnitOf(study.header));
        std::size_t start = 0;
        for (std::size_t k = 0; k <= cells.size(); ++k) {
            if (k < cells.size() && cells[k] != ',') continue;
            const std::string name = cells.substr(start, k - start);
            const bool figure = std::find(figures.begin(), figures.end(), name) != figures.end();
            header += "," + (figure ? StudyBridgeFigureName(study.header, name) : name);
            start = k + 1;
        }
    }
    return header + ",error\n";
}

SensorMetrics StudyMetrics(const SensorDesign& design) {
    return MetricsOfDesign(design);
}

std::string StudyRow(std::size_t index, const SensorDesign& design, const DesignRunner& run) {
    std::string row = std::to_string(index) + ',';
    try {
        const SensorMetrics metrics = run(design);
        row += SensorMetricsCsvRow(design, metrics);
        row += ",\n";
    } catch (const DesignFault& e) {
        // The parameters, empty figures and the reason as one quoted cell.
        row += SensorParameterCsvCells(design) + ',';
        row += std::string(FigureNames(design.model).size(), ',');
        row += QuotedCell(e.what()) + '\n';
    }
    return row;
}

BridgeResult StudyBridge(const SensorDesign& design, const BridgeInputs& inputs) {
    return RunBridge(design, inputs);
}

std::string StudyBridgeRow(std::size_t index, const SensorDesign& design,
                           const BridgeInputs& inputs, const DesignRunner& run,
                           const BridgeRunner& bridge) {
    const BridgeCase bridge_case = CaseOf(design, inputs);
    std::string row = std::to_string(index) + ',';
    try {
        const SensorMetrics metrics = run(design);
        const BridgeResult result = bridge(design, inputs);
        row += SensorMetricsCsvRow(design, metrics) + ',';
        row += BridgeCsvCells(bridge_case, result);
        row += ",\n";
    } catch (const DesignFault& e) {
        // The parameters of both, empty figures and the reason.
        row += SensorParameterCsvCells(design) + ',';
        row += std::string(FigureNames(design.model).size(), ',');
        row += BridgeCsvParameterCells(bridge_case) + ',';
        row += std::string(BridgeFigureNames(FieldUnitOf(design)).size(), ',');
        row += QuotedCell(e.what()) + '\n';
    }
    return row;
}

std::string ProgressText(const StudyProgress& progress) {
    std::string text =
        std::to_string(progress.done) + "/" + std::to_string(progress.total) + " designs";
    if (progress.done > 0 && progress.seconds > 0) {
        const double rate = static_cast<double>(progress.done) / progress.seconds;
        text += ", " + FixedText(rate, 1) + "/s";
        const double left = static_cast<double>(progress.total - progress.done) / rate;
        text += ", " + TimeLeftText(left) + " left";
    }
    return text;
}

StudyStopped::StudyStopped(std::size_t design, std::exception_ptr cause)
    : std::runtime_error("design " + std::to_string(design) + ": " + FailureText(cause)),
      design(design),
      cause(std::move(cause)) {}

bool StudyStopped::OutOfMemory() const {
    try {
        std::rethrow_exception(cause);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// The positions in `chosen` in the order their designs start: by their
// estimated work, the longest first (ties in design order), so that the last
// to start are short and the threads finish together.
std::vector<std::size_t> StartOrder(const Study& study, const std::vector<std::size_t>& chosen) {
    const std::size_t total = chosen.size();
    std::vector<std::size_t> order(total);
    std::vector<double> seconds(total);
    for (std::size_t k = 0; k < total; ++k) {
        const SensorDesign& design = study.designs[chosen[k]];
        seconds[k] = SensorWork(design, design.points).Seconds();
        if (study.bridge) seconds[k] += BridgeWork(design, 1).Seconds();
        order[k] = k;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return seconds[a] > seconds[b]; });
    return order;
}

// What a study's threads fill, under the mutex: the rows, how many are done,
// and the lowest design whose run failed (not by its own fault).
struct StudyRows {
    explicit StudyRows(std::size_t total) : rows(total) {}

    std::vector<std::string> rows;
    std::size_t done = 0;
    std::optional<std::size_t> failed;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
};

// Up to `wanted` threads running `work`; as many as start, when at least
// one does (the threads started share the work).
std::vector<std::jthread> StartThreads(std::size_t wanted, const std::function<void()>& work) {
    std::vector<std::jthread> threads;
    threads.reserve(wanted);
    for (std::size_t t = 0; t < wanted; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            if (threads.empty()) throw;
            break;
        }
    }
    return threads;
}

// Waits for every design, or the first failure, showing the progress.
void AwaitRows(StudyRows& shared, std::size_t total, const StudyRun& options,
               const std::function<double()>& elapsed) {
    double reported = 0;
    std::size_t shown = 0;
    for (;;) {
        {
            std::unique_lock lock(shared.mutex);
            shared.finished.wait(lock, [&] {
                return shared.done == total || shared.failed || shared.done != shown;
            });
            if (shared.done == total || shared.failed) return;
            shown = shared.done;
        }
        if (options.progress && elapsed() - reported >= options.progress_interval) {
            reported = elapsed();
            options.progress({shown, total, reported});
        }
    }
}

}  // namespace

bool RunStudy(const Study& study, const StudyRun& options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const std::vector<std::size_t> chosen = ShardDesigns(study.designs.size(), options.shard);
    const std::size_t total = chosen.size();
    // The rows keep the design order whatever order the designs start in.
    const std::vector<std::size_t> order = StartOrder(study, chosen);
    StudyRows shared(total);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    // The study's cores and memory, shared by its designs (each takes a core
    // and its estimated bytes before it runs, more when they are free):
    // --jobs cores at most, and the memory budget for all of them together.
    ResourcePool pool(std::max(options.jobs, 1), CurrentPool().Bytes());
    const auto work = [&] {
        const PoolScope scope(pool);
        while (!stop.load()) {
            const std::size_t started = next.fetch_add(1);
            if (started >= total) return;
            const std::size_t k = order[started];
            try {
                const std::size_t i = chosen[k];
                std::string row = study.bridge
                                      ? StudyBridgeRow(i, study.designs[i], study.bridges[i],
                                                       options.run, options.bridge)
                                      : StudyRow(i, study.designs[i], options.run);
                std::lock_guard lock(shared.mutex);
                shared.rows[k] = std::move(row);
                ++shared.done;
            } catch (...) {
                stop = true;
                std::lock_guard lock(shared.mutex);
                if (!shared.failed || k < *shared.failed) {
                    shared.failed = k;
                    shared.failure = std::current_exception();
                }
            }
            shared.finished.notify_one();
        }
    };

    const auto elapsed = [&] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<std::jthread> threads = StartThreads(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)), total), work);
    AwaitRows(shared, total, options, elapsed);
    threads.clear();  // joins; the threads finish the design they are on
    if (shared.failed) throw StudyStopped(chosen[*shared.failed], shared.failure);
    if (options.progress) options.progress({total, total, elapsed()});

    for (std::string& row : shared.rows) {
        if (!options.write(row)) return false;
        std::string().swap(row);  // written: its memory goes back
    }
    return true;
}

}  // namespace velmorin

#include "study/study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "bridge/bridge_text.h"
#include "design/work_estimate.h"
#include "physical/step_costs.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(Trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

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

}  // namespace

std::string ParseStudy(std::string_view text, Study& study) {
    constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

    // A column is a design parameter or one of the bridge's (the other
    // entry null).
    std::vector<const DesignParameterForm*> columns;
    std::vector<const BridgeParameterForm*> bridge_columns;
    const auto column_name = [&](std::size_t c) {
        return columns[c] != nullptr ? columns[c]->name : bridge_columns[c]->name;
    };
    Study parsed;
    std::size_t line_number = 0;
    // A file's messages name parameters as its header does.
    const auto named = [](std::string_view name) { return std::string(name); };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.size() > kMaxStudyLineBytes) {
            // The column where the line passes the limit.
            const std::string_view kept = line.substr(0, kMaxStudyLineBytes);
            const auto column =
                static_cast<std::size_t>(std::count(kept.begin(), kept.end(), ',')) + 1;
            const std::string_view name =
                !columns.empty() && column <= columns.size() ? column_name(column - 1) : "";
            return Where(line_number, column, name) + "the line is longer than " +
                   std::to_string(kMaxStudyLineBytes) + " bytes, the most a line may hold";
        }
        if (Trimmed(line).empty()) continue;

        const std::vector<std::string_view> fields = Fields(line);
        if (columns.empty()) {
            std::vector<const DesignParameterForm*> design_columns;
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
                    return Where(line_number, c + 1, {}) + QuotedText(fields[c]) +
                           " is not a run parameter (" + names + ") nor one of the bridge (" +
                           bridge_names + ")";
                }
                if ((form != nullptr &&
                     std::find(columns.begin(), columns.end(), form) != columns.end()) ||
                    (bridge_form != nullptr &&
                     std::find(bridge_columns.begin(), bridge_columns.end(), bridge_form) !=
                         bridge_columns.end()))
                    return Where(line_number, c + 1, {}) + QuotedText(fields[c]) +
                           " is named twice";
                columns.push_back(form);
                bridge_columns.push_back(bridge_form);
                if (form != nullptr) design_columns.push_back(form);
                if (bridge_form != nullptr) parsed.bridge = true;
            }
            // The columns decide the model of every design of the file.
            const Checked<Model> model = ModelOfParameters(
                design_columns, [](std::string_view name) { return QuotedText(name); }, "name");
            if (!model.ok()) return "line " + std::to_string(line_number) + ": " + model.Reason();
            parsed.model = model.Value();
            if (parsed.bridge && parsed.model == Model::kExact) {
                // A bridge's elements are the physical model's by default,
                // never the exact model's.
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    if (columns[c] != nullptr && columns[c]->scope == Scope::kExact) {
                        return Where(line_number, c + 1, {}) + QuotedText(columns[c]->name) +
                               " is a parameter of the exact model, and the bridge is made of "
                               "elements of the physical or the micromagnetic model";
                    }
                }
                parsed.model = Model::kPhysical;
            }
            parsed.header.model = parsed.model;
            if (std::find(columns.begin(), columns.end(),
                          &DesignParameterOf(DesignKey::kResistance)) != columns.end())
                parsed.header.resistance = parsed.header.Method();
            continue;
        }

        if (fields.size() > columns.size()) {
            return Where(line_number, columns.size() + 1, {}) + "more values than the " +
                   std::to_string(columns.size()) + " columns of the header";
        }
        if (fields.size() < columns.size()) {
            return Where(line_number, fields.size() + 1, column_name(fields.size())) +
                   "missing value";
        }
        DesignReader reader;
        BridgeInputs bridge;
        for (std::size_t c = 0; c < fields.size(); ++c) {
            if (fields[c].empty()) return Where(line_number, c + 1, column_name(c)) + "empty value";
            if (bridge_columns[c] != nullptr) {
                const BridgeKey key = bridge_columns[c]->key;
                const Checked<double> value = BridgeValueFromText(key, fields[c]);
                if (!value.ok()) {
                    return Where(line_number, c + 1, column_name(c)) + QuotedText(fields[c]) + " " +
                           value.Reason();
                }
                SetBridgeValue(bridge, key, value.Value());
                continue;
            }
            const std::string problem = reader.Set(columns[c]->key, fields[c]);
            if (!problem.empty()) {
                return Where(line_number, c + 1, columns[c]->name) + QuotedText(fields[c]) + " " +
                       problem;
            }
        }
        Checked<SensorDesign> design = reader.Design(named);
        if (!design.ok()) {
            // base + amr not above 0 is named at the amr column, which a file
            // must have for it (only a negative amr can do it).
            constexpr std::string_view kBaseAndAmr = "base and amr: ";
            if (parsed.model == Model::kExact && design.Reason().starts_with(kBaseAndAmr)) {
                std::size_t column = 1;
                while (columns[column - 1]->key != DesignKey::kAmr)
                    ++column;
                return Where(line_number, column, columns[column - 1]->name) +
                       design.Reason().substr(kBaseAndAmr.size());
            }
            return "line " + std::to_string(line_number) + ": " + design.Reason();
        }
        if (const std::string problem = MetricsRangeProblem(design.Value(), named);
            !problem.empty())
            return "line " + std::to_string(line_number) + ": " + problem;
        SensorDesign element = design.Value();
        if (parsed.bridge) {
            element.model = parsed.model;
            std::string problem = SensorDesignProblem(element, named);
            if (problem.empty()) problem = BridgeProblem(element, bridge, {}, named);
            if (!problem.empty()) return "line " + std::to_string(line_number) + ": " + problem;
            parsed.bridges.push_back(bridge);
        }
        parsed.designs.push_back(std::move(element));
    }
    if (columns.empty()) return "line 1: no header naming run parameters";
    if (!parsed.designs.empty()) parsed.header = parsed.designs.front();
    if (!parsed.bridges.empty()) parsed.header_bridge = parsed.bridges.front();
    study = std::move(parsed);
    return {};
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
        char figure[32];
        std::snprintf(figure, sizeof figure, ", %.1f/s", rate);
        text += figure;
        const double left = static_cast<double>(progress.total - progress.done) / rate;
        text += ", " + TimeLeftText(left) + " left";
    }
    return text;
}

StudyStopped::StudyStopped(std::size_t design, const std::string& reason)
    : std::runtime_error("design " + std::to_string(design) + ": " + reason), design(design) {}

bool RunStudy(const Study& study, const StudyRun& options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const std::vector<std::size_t> chosen = ShardDesigns(study.designs.size(), options.shard);
    const std::size_t total = chosen.size();
    // The designs start in order of their estimated work, the longest first
    // (ties in design order), so that the last to start are short and the
    // threads finish together; the rows keep the design order.
    std::vector<std::size_t> order(total);
    {
        std::vector<double> seconds(total);
        for (std::size_t k = 0; k < total; ++k) {
            const SensorDesign& design = study.designs[chosen[k]];
            seconds[k] = SensorWork(design, design.points).Seconds();
            if (study.bridge) seconds[k] += BridgeWork(design, 1).Seconds();
            order[k] = k;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return seconds[a] > seconds[b]; });
    }

    // Filled by the threads, under the mutex: the rows, how many are done,
    // and the lowest design whose run failed (not by its own fault).
    std::vector<std::string> rows(total);
    std::size_t done = 0;
    std::optional<std::size_t> failed;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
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
                std::lock_guard lock(mutex);
                rows[k] = std::move(row);
                ++done;
            } catch (...) {
                stop = true;
                std::lock_guard lock(mutex);
                if (!failed || k < *failed) {
                    failed = k;
                    failure = std::current_exception();
                }
            }
            finished.notify_one();
        }
    };

    const auto elapsed = [&] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const std::size_t wanted =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)), total);
    std::vector<std::jthread> threads;
    threads.reserve(wanted);
    for (std::size_t t = 0; t < wanted; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            if (threads.empty()) throw;
            break;  // the threads already started share the work
        }
    }

    // Waits for every design, or the first failure, showing the progress.
    double reported = 0;
    std::size_t shown = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return done == total || failed || done != shown; });
            if (done == total || failed) break;
            shown = done;
        }
        if (options.progress && elapsed() - reported >= options.progress_interval) {
            reported = elapsed();
            options.progress({shown, total, reported});
        }
    }
    threads.clear();  // joins; the threads finish the design they are on
    if (failed) throw StudyStopped(chosen[*failed], FailureText(failure));
    if (options.progress) options.progress({total, total, elapsed()});

    for (std::string& row : rows) {
        if (!options.write(row)) return false;
        std::string().swap(row);  // written: its memory goes back
    }
    return true;
}

}  // namespace velmorin

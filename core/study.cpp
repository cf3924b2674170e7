#include "core/study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/number_text.h"
#include "core/text.h"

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

// Whole seconds as "25 s", "3 min 05 s" or "2 h 07 min".
std::string DurationText(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    char text[48];
    if (s < 60) {
        std::snprintf(text, sizeof text, "%lld s", s);
    } else if (s < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
    }
    return text;
}

}  // namespace

std::string ParseStudy(std::string_view text, Study& study) {
    constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

    std::vector<const ParameterForm*> columns;
    Study parsed;
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (Trimmed(line).empty()) continue;

        const std::vector<std::string_view> fields = Fields(line);
        if (columns.empty()) {
            for (std::size_t c = 0; c < fields.size(); ++c) {
                const ParameterForm* form = FindParameter(fields[c]);
                if (form == nullptr) {
                    std::string names;
                    for (const ParameterForm& f : ParameterForms())
                        names += (names.empty() ? "" : ", ") + std::string(f.name);
                    return Where(line_number, c + 1, {}) + QuotedText(fields[c]) +
                           " is not a run parameter (" + names + ")";
                }
                if (std::find(columns.begin(), columns.end(), form) != columns.end())
                    return Where(line_number, c + 1, {}) + QuotedText(form->name) +
                           " is named twice";
                columns.push_back(form);
            }
            continue;
        }

        if (fields.size() > columns.size()) {
            return Where(line_number, columns.size() + 1, {}) + "more values than the " +
                   std::to_string(columns.size()) + " columns of the header";
        }
        if (fields.size() < columns.size()) {
            return Where(line_number, fields.size() + 1, columns[fields.size()]->name) +
                   "missing value";
        }
        DesignCase design;
        for (std::size_t c = 0; c < fields.size(); ++c) {
            if (fields[c].empty())
                return Where(line_number, c + 1, columns[c]->name) + "empty value";
            const std::string problem = SetParameter(design, columns[c]->parameter, fields[c]);
            if (!problem.empty()) {
                return Where(line_number, c + 1, columns[c]->name) + QuotedText(fields[c]) + " " +
                       problem;
            }
        }
        if (const std::string problem = DesignProblem(design.design); !problem.empty()) {
            // Only a negative amr can make base + amr non-positive, so amr is
            // a column of this file.
            std::size_t column = 1;
            while (columns[column - 1]->parameter != Parameter::kAmr)
                ++column;
            return Where(line_number, column, columns[column - 1]->name) + problem;
        }
        parsed.designs.push_back(design);
    }
    if (columns.empty()) return "line 1: no header naming run parameters";
    study = std::move(parsed);
    return {};
}

Checked<Shard> ParseShard(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return Refusal{"is not K/N, two whole numbers"};
    const Checked<int> index = WholeFromText(text.substr(0, slash), 0, INT_MAX, kDigitsWhole);
    const Checked<int> count = WholeFromText(text.substr(slash + 1), 0, INT_MAX, kDigitsWhole);
    if (!index.ok() || !count.ok()) return Refusal{"is not K/N, two whole numbers"};
    const Shard shard{index.Value(), count.Value()};
    if (shard.count < 1) return Refusal{"has N = 0; N must be at least 1"};
    if (shard.index >= shard.count) {
        return Refusal{"has K = " + std::to_string(shard.index) +
                       ", not below N = " + std::to_string(shard.count)};
    }
    return shard;
}

std::vector<std::size_t> ShardDesigns(std::size_t designs, Shard shard) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = static_cast<std::size_t>(shard.index); i < designs;
         i += static_cast<std::size_t>(shard.count))
        chosen.push_back(i);
    return chosen;
}

std::string StudyCsvHeader() {
    return "design," + MetricsCsvHeader() + ",error\n";
}

std::string StudyRow(std::size_t index, const DesignCase& design, const DesignRunner& run) {
    std::string row = std::to_string(index) + ',' + ParameterCsvCells(design) + ',';
    try {
        const Metrics metrics = run(design);
        row += FigureCsvCells(metrics);
        row += ",\n";
    } catch (const std::exception& e) {
        // Empty figures and the reason as one quoted cell.
        row += std::string(kFigureColumns, ',');
        row += '"';
        for (const char c : EscapedText(e.what())) {
            if (c == '"') row += '"';
            row += c;
        }
        row += "\"\n";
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
        text += ", " + DurationText(left) + " left";
    }
    return text;
}

bool RunStudy(const Study& study, const StudyRun& options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const std::vector<std::size_t> chosen = ShardDesigns(study.designs.size(), options.shard);
    const std::size_t total = chosen.size();

    std::vector<std::optional<std::string>> rows(total);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto work = [&] {
        while (!stop.load()) {
            const std::size_t k = next.fetch_add(1);
            if (k >= total) return;
            std::string row = StudyRow(chosen[k], study.designs[chosen[k]], options.run);
            {
                std::lock_guard lock(mutex);
                rows[k] = std::move(row);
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

    std::size_t written = 0;
    double reported = 0;
    bool completed = true;
    std::vector<std::string> ready;
    while (written < total && completed) {
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return rows[written].has_value(); });
            for (std::size_t k = written; k < total && rows[k].has_value(); ++k) {
                ready.push_back(std::move(*rows[k]));
                rows[k].reset();
            }
        }
        for (const std::string& row : ready) {
            if (!options.write(row)) {
                completed = false;
                stop = true;
                break;
            }
            ++written;
        }
        ready.clear();
        if (options.progress && elapsed() - reported >= options.progress_interval) {
            reported = elapsed();
            options.progress({written, total, reported});
        }
    }
    threads.clear();  // joins
    if (options.progress) options.progress({written, total, elapsed()});
    return completed;
}

}  // namespace velmorin

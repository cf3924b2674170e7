#include "cli/study_command.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "cli/long_run.h"
#include "design/sensor_run.h"
#include "design/work_estimate.h"
#include "export/output_file.h"
#include "physical/step_costs.h"
#include "study/study_file.h"
#include "study/study_merge.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"
#include "support/text_file.h"

namespace velmorin::cli {
namespace {

// A part of a study is its shard's rows: 1 GiB holds millions of them.
constexpr std::size_t kMaxPartBytes = std::size_t{1} << 30;

// The work of the chosen designs (and of their bridges, in a bridge study).
Work StudyWork(const Study& designs, const std::vector<std::size_t>& chosen) {
    Work work;
    for (const std::size_t i : chosen) {
        work += SensorWork(designs.designs[i], designs.designs[i].points);
        if (designs.bridge) work += BridgeWork(designs.designs[i], 1);
    }
    return work;
}

// Runs the study, appending its rows to `csv`; "" when every design ran, or
// why the study stopped.
std::string RunInto(const Study& designs, StudyRun& run, std::string& csv) {
    try {
        run.write = [&csv](std::string_view row) {
            csv += row;
            return true;
        };
        (void)RunStudy(designs, run);
    } catch (const StudyStopped& e) {
        return "the study stopped at " + std::string(e.what()) + "; nothing was written";
    } catch (const std::system_error& e) {
        return "cannot start a thread: " + e.code().message();
    } catch (const std::bad_alloc&) {
        return "out of memory; the study stopped, nothing was written";
    }
    return {};
}

}  // namespace

void StudyCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "study",
        "Run the metrics of every design of a CSV file (header: design parameters, the options' "
        "names without dashes: bias, rate, sweeps, rows, cols, base, amr, or track-width, "
        "bias-angle, cell and the physical model's others; resistance, window, points) and "
        "print one CSV row per design, in input order");
    line.AddArgument(command_, "FILE.csv", input_, "Study file (required unless --merge)",
                     FileName("FILE.csv"), Presence::kOptional);
    line.AddOption(command_, "--jobs", jobs_, "every core",
                   "Cores the study runs on: designs at a time on threads, only as many as fit "
                   "the memory budget of 2 GiB together (by their estimated bytes), the cores "
                   "left over shared by their curves",
                   WholeNumber(1, kMaxJobs, "N"));
    line.AddOption(command_, "--shard", shard_, "0/1",
                   "Run only the designs i (from 0) with i mod N = K",
                   ValueForm<Shard>{"K/N", "K/N, whole numbers with K below N",
                                    [](const std::string& text) { return ParseShard(text); }});
    line.AddListOption(command_, "--merge", parts_,
                       "Instead of running a study, merge the outputs of all its shards into "
                       "the output one run of the whole study writes, after checking that they "
                       "are every shard of one study file, once each, from one version",
                       FileName("PART.csv..."));
    line.AddOption(command_, "--output", output_, "CSV file to write, whole or not at all",
                   FileName("FILE", "a file name, or - for standard output"));
    command_->footer(StudyCostHelp() + "\n" + StopHelp());
}

int StudyCommand::Run(const CommandLine& line, std::ostream& /*out*/, std::ostream& err) const {
    const std::string usage = "; usage: " + line.UsageOf(command_);
    if (!parts_.empty()) return Merge(line, err);
    if (input_.empty()) {
        Complain(err, "study needs FILE.csv: a file name, or --merge PART.csv..." + usage);
        return kUsageError;
    }
    Checked<std::string> read = ReadStudyFile(input_);
    if (!read.ok()) {
        Complain(err, "FILE.csv " + QuotedText(input_, kShownNameCharacters) + " " + read.Reason());
        return kUsageError;
    }
    std::string& text = read.Value();
    Checked<Study> parsed = ParseStudy(text);
    if (!parsed.ok()) {
        Complain(err, EscapedText(input_, kShownNameCharacters) + ": " + parsed.Reason());
        return kUsageError;
    }
    const Study& designs = parsed.Value();
    // A shard's first line names its study file by the digest of its bytes.
    const std::string shard_line =
        shard_ ? ShardLine({std::string("velmorin-cli ") + VELMORIN_VERSION, *shard_,
                            designs.designs.size(), StudyDigest(text)})
               : std::string();
    std::string().swap(text);
    // A target that cannot be written is named before the designs run.
    if (const Checked<void> done = CheckOutput(output_); !done.ok()) {
        Complain(err,
                 "--output " + QuotedText(output_, kShownNameCharacters) + " " + done.Reason());
        return kOutputError;
    }

    return RunDesigns(designs, shard_line, err);
}

int StudyCommand::RunDesigns(const Study& designs, const std::string& shard_line,
                             std::ostream& err) const {
    StudyRun run;
    run.shard = shard_.value_or(Shard{});
    run.jobs = jobs_.value_or(MachineCores());

    // Stopped by Ctrl+C between the steps of its designs; on a terminal, the
    // progress over its designs' work.
    const std::vector<std::size_t> chosen = ShardDesigns(designs.designs.size(), run.shard);
    const Work work = StudyWork(designs, chosen);
    const auto at_once = std::min<std::size_t>({static_cast<std::size_t>(run.jobs), chosen.size(),
                                                static_cast<std::size_t>(MachineCores())});
    LongRun long_run(work, static_cast<int>(std::max<std::size_t>(at_once, 1)), chosen.size());
    RunWatch* const watch = long_run.Watch();
    run.progress = [&long_run](const StudyProgress& progress) {
        long_run.SetDesignsDone(progress.done);
    };
    // Designs whose current flow stopped short of its tolerance: their
    // figures are written, and named once at the end.
    std::mutex unconverged_mutex;
    std::vector<std::size_t> unconverged;
    const SensorDesign* const first = designs.designs.data();
    run.run = [&](const SensorDesign& design) {
        if (watch->Stopped()) return SensorMetrics{};  // not written: the study ends
        SensorMetrics metrics = MetricsOfDesign(design, {}, watch);
        if (!metrics.converged) {
            const std::lock_guard lock(unconverged_mutex);
            unconverged.push_back(static_cast<std::size_t>(&design - first));
        }
        return metrics;
    };
    run.bridge = [&](const SensorDesign& design, const BridgeInputs& inputs) {
        if (watch->Stopped()) return BridgeResult{};  // not written: the study ends
        BridgeResult bridge = RunBridge(design, inputs, watch);
        if (!bridge.converged) {
            const std::lock_guard lock(unconverged_mutex);
            unconverged.push_back(static_cast<std::size_t>(&design - first));
        }
        return bridge;
    };

    // Every design runs before the output is opened: a study stopped on the
    // way leaves no file behind, and one that cannot run writes nothing.
    std::string csv = shard_line + StudyCsvHeader(designs);
    const std::string stopped = RunInto(designs, run, csv);
    long_run.End();
    if (!stopped.empty()) {
        Complain(err, stopped);
        return kOutputError;
    }
    if (!unconverged.empty()) WarnUnconverged(err, UnconvergedDesignsText(unconverged));
    if (const Checked<void> done = WriteWholeFile(output_, csv); !done.ok()) {
        Complain(err,
                 "--output " + QuotedText(output_, kShownNameCharacters) + " " + done.Reason());
        return kOutputError;
    }
    return 0;
}

int StudyCommand::Merge(const CommandLine& line, std::ostream& err) const {
    const std::string usage = "; usage: " + line.UsageOf(command_);
    if (!input_.empty()) {
        Complain(err, "--merge takes the parts alone, not FILE.csv " +
                          QuotedText(input_, kShownNameCharacters) + usage);
        return kUsageError;
    }
    for (const char* option : {"--jobs", "--shard"}) {
        if (line.Given(option)) {
            Complain(err, std::string(option) + " does not go with --merge" + usage);
            return kUsageError;
        }
    }
    std::vector<StudyPart> parts;
    parts.reserve(parts_.size());
    for (const std::string& name : parts_) {
        Checked<std::string> text = ReadTextFile(
            name, kMaxPartBytes, "is larger than 1 GiB, the most a part of a study may hold");
        if (!text.ok()) {
            Complain(err,
                     "--merge " + QuotedText(name, kShownNameCharacters) + " " + text.Reason());
            return kUsageError;
        }
        parts.push_back({name, text.Value()});
    }
    if (const Checked<void> done = CheckOutput(output_); !done.ok()) {
        Complain(err,
                 "--output " + QuotedText(output_, kShownNameCharacters) + " " + done.Reason());
        return kOutputError;
    }
    const Checked<std::string> merged = MergeStudyParts(parts);
    if (!merged.ok()) {
        Complain(err, merged.Reason());
        return kUsageError;
    }
    std::vector<StudyPart>().swap(parts);
    if (const Checked<void> done = WriteWholeFile(output_, merged.Value()); !done.ok()) {
        Complain(err,
                 "--output " + QuotedText(output_, kShownNameCharacters) + " " + done.Reason());
        return kOutputError;
    }
    return 0;
}

}  // namespace velmorin::cli

#include "cli/study_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

#include "app/core/study.h"
#include "cli/output_file.h"

namespace velmorin::cli {
namespace {

constexpr int kMaxJobs = 1024;

std::string Reason(int error) {
    return std::generic_category().message(error);
}

// The whole file, or a one-line reason.
std::string ReadWholeFile(const std::string& path, std::string& text) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return QuotedText(path) + " is a directory";
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return "cannot open " + QuotedText(path) + ": " + Reason(errno);
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return "cannot read " + QuotedText(path);
    text = std::move(content).str();
    return {};
}

int UsageError(const std::string& problem) {
    std::cerr << "velmorin-cli: " << problem << "; " << kStudyUsage << '\n';
    return 2;
}

}  // namespace

void AddStudyCommand(CLI::App& app, StudyCommand& study) {
    study.command = app.add_subcommand(
        "study",
        "Run the metrics of every design of a CSV file (header: any of bias, rate, sweeps, rows, "
        "cols, base, amr, points) and print one CSV row per design, in input order");
    study.command->add_option("FILE.csv", study.input, "Study file")->required();
    study.command
        ->add_option("--jobs", study.jobs,
                     "Threads, a whole number from 1 to 1024; default: every core")
        ->check(CLI::Range(1, kMaxJobs));
    study.command->add_option(
        "--shard", study.shard,
        "Run only the designs i (from 0) with i mod N = K, K/N with 0 <= K < N; default 0/1");
    study.command->add_option("--output", study.output,
                              "CSV file to write, whole or not at all; - (default) for stdout");
}

int RunStudyCommand(const StudyCommand& study) {
    Shard shard;
    if (const std::string problem = ParseShard(study.shard, shard); !problem.empty())
        return UsageError("--shard: " + problem);
    std::string text;
    if (const std::string problem = ReadWholeFile(study.input, text); !problem.empty())
        return UsageError(problem);
    Study designs;
    if (const std::string problem = ParseStudy(text, designs); !problem.empty())
        return UsageError(EscapedText(study.input) + ": " + problem);

    OutputFile out;
    if (const std::string problem = out.Open(study.output); !problem.empty()) {
        std::cerr << "velmorin-cli: " << problem << '\n';
        return 1;
    }

    StudyRun run;
    run.shard = shard;
    run.jobs = study.jobs > 0 ? study.jobs
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    run.write = [&out](std::string_view row) { return out.Write(row); };
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal) {
        run.progress = [](const StudyProgress& progress) {
            std::fprintf(stderr, "\r%s\x1b[K", ProgressText(progress).c_str());
            std::fflush(stderr);
        };
    }

    out.Write(StudyCsvHeader());
    try {
        RunStudy(designs, run);
    } catch (const std::system_error& e) {
        std::cerr << "velmorin-cli: cannot start a thread: " << e.code().message() << '\n';
        return 1;
    }
    if (terminal) std::fputc('\n', stderr);
    if (const std::string problem = out.Commit(); !problem.empty()) {
        std::cerr << "velmorin-cli: " << problem << '\n';
        return 1;
    }
    return 0;
}

}  // namespace velmorin::cli

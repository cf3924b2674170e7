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

#include "core/study.h"
#include "core/text.h"
#include "export/output_file.h"

namespace velmorin::cli {
namespace {

constexpr int kMaxJobs = 1024;

// The whole file, or a one-line reason to follow its name.
std::string ReadWholeFile(const std::string& path, std::string& text) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "is a folder, not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return "cannot be read: " + std::generic_category().message(errno);
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return "cannot be read";
    text = std::move(content).str();
    return {};
}

}  // namespace

void AddStudyCommand(CommandLine& line, StudyCommand& study) {
    study.command = line.AddCommand(
        "study",
        "Run the metrics of every design of a CSV file (header: any of bias, rate, sweeps, rows, "
        "cols, base, amr, points) and print one CSV row per design, in input order");
    line.AddArgument(study.command, "FILE.csv", study.input, "Study file", FileName("FILE.csv"));
    line.AddTextOption(study.command, "--jobs", study.jobs, "every core",
                       "Designs run at a time, on threads", WholeNumber(1, kMaxJobs, "N"));
    line.AddTextOption(
        study.command, "--shard", study.shard, "0/1",
        "Run only the designs i (from 0) with i mod N = K",
        ValueForm{"K/N", "K/N, whole numbers with K below N", [](const std::string& text) {
                      Shard shard;
                      return ParseShard(text, shard);
                  }});
    line.AddOption(study.command, "--output", study.output,
                   "CSV file to write, whole or not at all",
                   FileName("FILE", "a file name, or - for standard output"));
}

int RunStudyCommand(const StudyCommand& study) {
    Shard shard;
    if (!study.shard.empty()) ParseShard(study.shard, shard);  // checked by Parse
    std::string text;
    if (const std::string problem = ReadWholeFile(study.input, text); !problem.empty()) {
        Complain(std::cerr, "FILE.csv " + velmorin::QuotedText(study.input) + " " + problem);
        return kUsageError;
    }
    Study designs;
    if (const std::string problem = ParseStudy(text, designs); !problem.empty()) {
        Complain(std::cerr, velmorin::EscapedText(study.input) + ": " + problem);
        return kUsageError;
    }

    StudyRun run;
    run.shard = shard;
    run.jobs = study.jobs.empty()
                   ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                   : std::stoi(study.jobs);
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal) {
        run.progress = [](const StudyProgress& progress) {
            std::fprintf(stderr, "\r%s\x1b[K", ProgressText(progress).c_str());
            std::fflush(stderr);
        };
    }

    std::string thread_problem;
    const std::string problem = WriteWholeFile(study.output, [&](std::FILE* file) {
        run.write = [file](std::string_view row) {
            return std::fwrite(row.data(), 1, row.size(), file) == row.size();
        };
        if (!run.write(StudyCsvHeader())) return false;
        try {
            return RunStudy(designs, run);
        } catch (const std::system_error& e) {
            thread_problem = "cannot start a thread: " + e.code().message();
            return false;
        }
    });
    if (terminal) std::fputc('\n', stderr);
    if (!thread_problem.empty()) {
        Complain(std::cerr, thread_problem);
        return kOutputError;
    }
    if (!problem.empty()) {
        Complain(std::cerr, "--output " + velmorin::QuotedText(study.output) + " " + problem);
        return kOutputError;
    }
    return 0;
}

}  // namespace velmorin::cli

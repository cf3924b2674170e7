#include "cli/study_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/text.h"
#include "export/output_file.h"

namespace velmorin::cli {
namespace {

constexpr int kMaxJobs = 1024;

// The whole file, or a one-line reason to follow its name.
[[nodiscard]] std::string ReadWholeFile(const std::string& path, std::string& text) {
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

void StudyCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "study",
        "Run the metrics of every design of a CSV file (header: any of bias, rate, sweeps, rows, "
        "cols, base, amr, points) and print one CSV row per design, in input order");
    line.AddArgument(command_, "FILE.csv", input_, "Study file", FileName("FILE.csv"));
    line.AddOption(command_, "--jobs", jobs_, "every core", "Designs run at a time, on threads",
                   WholeNumber(1, kMaxJobs, "N"));
    line.AddOption(command_, "--shard", shard_, "0/1",
                   "Run only the designs i (from 0) with i mod N = K",
                   ValueForm<Shard>{"K/N", "K/N, whole numbers with K below N",
                                    [](const std::string& text) { return ParseShard(text); }});
    line.AddOption(command_, "--output", output_, "CSV file to write, whole or not at all",
                   FileName("FILE", "a file name, or - for standard output"));
}

int StudyCommand::Run(const CommandLine& /*line*/, std::ostream& /*out*/, std::ostream& err) const {
    std::string text;
    if (const std::string problem = ReadWholeFile(input_, text); !problem.empty()) {
        Complain(err, "FILE.csv " + QuotedText(input_) + " " + problem);
        return kUsageError;
    }
    Study designs;
    if (const std::string problem = ParseStudy(text, designs); !problem.empty()) {
        Complain(err, EscapedText(input_) + ": " + problem);
        return kUsageError;
    }

    StudyRun run;
    run.shard = shard_.value_or(Shard{});
    run.jobs = jobs_.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal) {
        run.progress = [](const StudyProgress& progress) {
            std::fprintf(stderr, "\r%s\x1b[K", ProgressText(progress).c_str());
            std::fflush(stderr);
        };
    }

    std::string thread_problem;
    const std::string problem = WriteWholeFile(output_, [&](std::FILE* file) {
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
        Complain(err, thread_problem);
        return kOutputError;
    }
    if (!problem.empty()) {
        Complain(err, "--output " + QuotedText(output_) + " " + problem);
        return kOutputError;
    }
    return 0;
}

}  // namespace velmorin::cli

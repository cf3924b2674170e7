// velmorin-cli study: the metrics of every design of a CSV file, on threads,
// optionally one shard of the file.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace velmorin::cli {

struct StudyCommand {
    CLI::App* command = nullptr;
    std::string input;
    int jobs = 0;  // 0: every core
    std::string shard = "0/1";
    std::string output = "-";
};

inline constexpr const char* kStudyUsage =
    "usage: velmorin-cli study FILE.csv [--jobs N] [--shard K/N] [--output FILE]";

void AddStudyCommand(CLI::App& app, StudyCommand& study);

// Reads, checks and runs the study. Returns the exit status: 0; 2 with one
// line on stderr for a bad file or shard, before any design runs; 1 when the
// output cannot be written.
int RunStudyCommand(const StudyCommand& study);

}  // namespace velmorin::cli

// velmorin-cli study: the metrics of every design of a CSV file, on threads,
// optionally one shard of the file.
#pragma once

#include <string>

#include "cli/command_line.h"

namespace velmorin::cli {

struct StudyCommand {
    CLI::App* command = nullptr;
    std::string input;
    std::string jobs;   // empty: every core
    std::string shard;  // empty: 0/1, the whole study
    std::string output = "-";
};

void AddStudyCommand(CommandLine& line, StudyCommand& study);

// Reads, checks and runs the study. Returns the exit status: 0; 2 with one
// line on stderr for a file that cannot be read or has a bad line, before any
// design runs; 1 when the output cannot be written.
int RunStudyCommand(const StudyCommand& study);

}  // namespace velmorin::cli

// velmorin-cli: the Velmorin analysis on the command line, a table of
// commands.
#include <cerrno>
#include <iostream>
#include <string>
#include <system_error>

#include "cli/analysis_commands.h"
#include "cli/command_line.h"
#include "cli/field_command.h"
#include "cli/metrics_command.h"
#include "cli/study_command.h"

int main(int argc, char** argv) {
    using velmorin::cli::Command;
    velmorin::cli::CommandLine line(
        "velmorin-cli", "Velmorin: a biased magnetoresistive sensor element, relaxed and measured.",
        std::string("velmorin-cli ") + VELMORIN_VERSION);

    velmorin::cli::AnalyzeCommand analyze;
    velmorin::cli::TableCommand table;
    velmorin::cli::SweepCommand sweep;
    velmorin::cli::PictureCommand picture;
    velmorin::cli::FieldCommand field;
    velmorin::cli::MetricsCommand metrics;
    velmorin::cli::StudyCommand study;
    velmorin::cli::ConvergeCommand converge;
    Command* const commands[] = {&analyze, &table,   &sweep, &picture,
                                 &field,   &metrics, &study, &converge};
    for (Command* command : commands)
        command->Add(line);

    if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return *status;
    for (const Command* command : commands) {
        if (line.Chosen() != command->Declared()) continue;
        if (const int status = command->Run(line, std::cout, std::cerr); status != 0) return status;
    }

    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        const int error = errno != 0 ? errno : EIO;
        velmorin::cli::Complain(std::cerr, "cannot write to standard output: " +
                                               std::generic_category().message(error));
        return velmorin::cli::kOutputError;
    }
    return 0;
}

// velmorin-cli: the Velmorin analysis on the command line, a table of
// commands.
#include <exception>
#include <iostream>
#include <new>
#include <ostream>
#include <string>
#include <system_error>

#include "cli/analyze_command.h"
#include "cli/bridge_command.h"
#include "cli/command_line.h"
#include "cli/converge_command.h"
#include "cli/evolve_command.h"
#include "cli/field_command.h"
#include "cli/loop_command.h"
#include "cli/metrics_command.h"
#include "cli/picture_command.h"
#include "cli/relax_command.h"
#include "cli/resistance_command.h"
#include "cli/standard_output.h"
#include "cli/study_command.h"
#include "cli/sweep_command.h"
#include "cli/table_command.h"
#include "support/message_text.h"

int main(int argc, char** argv) {
    using velmorin::cli::Command;
    using velmorin::cli::Complain;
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
    velmorin::cli::ResistanceCommand resistance;
    velmorin::cli::BridgeCommand bridge;
    velmorin::cli::RelaxCommand relax;
    velmorin::cli::EvolveCommand evolve;
    velmorin::cli::LoopCommand loop;
    Command* const commands[] = {&analyze, &table,  &sweep,    &picture,    &field,
                                 &metrics, &study,  &converge, &resistance, &bridge,
                                 &relax,   &evolve, &loop};
    for (Command* command : commands)
        command->Add(line);

    velmorin::cli::StandardOutput output;
    std::ostream out(&output);
    int status = 0;
    try {
        if (const auto parsed = line.Parse(argc, argv, out, std::cerr)) {
            status = *parsed;
        } else {
            for (const Command* command : commands) {
                if (line.Chosen() == command->Declared())
                    status = command->Run(line, out, std::cerr);
            }
        }
    } catch (const std::bad_alloc&) {
        Complain(std::cerr, "out of memory");
        return velmorin::cli::kOutputError;
    } catch (const std::exception& error) {
        Complain(std::cerr, velmorin::EscapedText(error.what(), velmorin::kAllCharacters));
        return velmorin::cli::kOutputError;
    }
    if (status != 0) return status;

    out.flush();
    if (output.Error() != 0) {
        Complain(std::cerr, "cannot write to standard output: " +
                                std::generic_category().message(output.Error()));
        return velmorin::cli::kOutputError;
    }
    return 0;
}

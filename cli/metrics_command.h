// velmorin-cli metrics: the figures of one design over the field range 0..1.
#pragma once

#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "cli/design_options.h"

namespace velmorin::cli {

struct MetricsCommand {
    CLI::App* command = nullptr;
    DesignOptions design;
    std::string format = "json";
};

void AddMetricsCommand(CommandLine& line, MetricsCommand& metrics);

// Writes the figures to `out`, and a warning line to `err` when the design
// has not settled. Returns the exit status: 0, or 2 with one line on `err`
// when the design cannot run.
int RunMetricsCommand(const CommandLine& line, const MetricsCommand& metrics, std::ostream& out,
                      std::ostream& err);

}  // namespace velmorin::cli

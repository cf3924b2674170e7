#include "cli/metrics_command.h"

#include "core/metrics.h"
#include "core/number_text.h"

namespace velmorin::cli {

void MetricsCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "metrics",
        "Print a design's figures over the field range 0 to 1: resistance, delta R / R0, "
        "sensitivity, non-linearity, linear range and convergence");
    design_.AddRunParameters(line, command_, true);
    line.AddOption(command_, "--format", format_, "Output format",
                   OneOf({"json", "csv"}, "FORMAT"));
}

int MetricsCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    DesignCase design;
    if (const std::string problem = design_.Read(line, design); !problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    const Metrics figures = DesignMetrics(design);
    if (format_ == "csv") {
        out << MetricsCsvHeader() << '\n'
            << ParameterCsvCells(design) << ',' << FigureCsvCells(figures) << '\n';
    } else {
        out << MetricsJson(design, figures);
    }
    if (!figures.Settled()) {
        Complain(err, "warning: not settled in " + std::to_string(design.design.sweeps) +
                          " sweeps: the last sweep changed a cell by " +
                          ShortestText(figures.convergence_last_change) + " (more than " +
                          ShortestText(kSettledChange) + ")");
    }
    return 0;
}

}  // namespace velmorin::cli

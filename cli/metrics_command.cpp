#include "cli/metrics_command.h"

#include "core/metrics.h"

namespace velmorin::cli {

void AddMetricsCommand(CommandLine& line, MetricsCommand& metrics) {
    metrics.command = line.AddCommand(
        "metrics",
        "Print a design's figures over the field range 0 to 1: resistance, delta R / R0, "
        "sensitivity, non-linearity, linear range and convergence");
    metrics.design.AddRunParameters(line, metrics.command, true);
    line.AddOption(metrics.command, "--format", metrics.format, "Output format",
                   OneOf({"json", "csv"}, "FORMAT"));
}

int RunMetricsCommand(const CommandLine& line, const MetricsCommand& metrics, std::ostream& out,
                      std::ostream& err) {
    DesignCase design;
    if (const std::string problem = metrics.design.Read(line, design); !problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    const Metrics figures = DesignMetrics(design);
    if (metrics.format == "csv") {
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

#include "cli/metrics_command.h"

#include "app/core/metrics.h"

namespace velmorin::cli {

void AddMetricsCommand(CLI::App& app, MetricsCommand& metrics) {
    metrics.command = app.add_subcommand(
        "metrics",
        "Print a design's figures over the field range 0 to 1: resistance, delta R / R0, "
        "sensitivity, non-linearity, linear range and convergence");
    metrics.design.AddRunParameters(*metrics.command, true);
    metrics.command->add_option("--format", metrics.format, "Output format: json (default) or csv")
        ->check(CLI::IsMember({"json", "csv"}));
}

int RunMetricsCommand(const MetricsCommand& metrics, std::ostream& out, std::ostream& err) {
    DesignCase design;
    if (const std::string problem = metrics.design.Read(design); !problem.empty()) {
        err << "velmorin-cli: " << problem << "; " << kMetricsUsage << '\n';
        return 2;
    }
    const Metrics figures = DesignMetrics(design);
    if (metrics.format == "csv") {
        out << MetricsCsvHeader() << '\n'
            << ParameterCsvCells(design) << ',' << FigureCsvCells(figures) << '\n';
    } else {
        out << MetricsJson(design, figures);
    }
    if (!figures.Settled()) {
        err << "velmorin-cli: warning: not settled in " << design.design.sweeps
            << " sweeps: the last sweep changed a cell by "
            << ShortestText(figures.convergence_last_change) << " (more than "
            << ShortestText(kSettledChange) << ")\n";
    }
    return 0;
}

}  // namespace velmorin::cli

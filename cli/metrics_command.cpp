#include "cli/metrics_command.h"

#include "cli/long_run.h"
#include "design/metrics.h"
#include "design/sensor_run.h"
#include "design/work_estimate.h"
#include "export/sensor_text.h"

namespace velmorin::cli {

void MetricsCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "metrics",
        "Print a design's figures over the field range 0 to 1 (-1 to 1 in the physical model): "
        "resistance, delta R / R0, sensitivity, non-linearity, linear range and convergence; for "
        "a micromagnetic design over its path, in field units");
    design_.AddDesign(line, command_,
                      {.points = true, .window = true, .micromagnetic = true, .range = true});
    line.AddOption(command_, "--format", format_, "Output format",
                   OneOf({"json", "csv"}, "FORMAT"));
    command_->footer(Help({ExactCurveCostHelp(), PhysicalCostHelp(kDefaultPoints),
                           MicromagneticCostHelp(), StopHelp()}));
}

int MetricsCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line);
    if (!given.ok()) {
        Complain(err, given.Reason());
        return kUsageError;
    }
    WarnOfDesign(err, given.Value().design);
    const SensorDesign& design = given.Value().design;
    if (const Checked<void> range = CheckMetricsRange(design, OptionName); !range.ok()) {
        Complain(err, range.Reason());
        return kUsageError;
    }
    LongRun long_run(SensorWork(design, design.points));
    const SensorMetrics figures = MetricsOfDesign(design, {}, long_run.Watch());
    long_run.End();
    if (format_ == "csv") {
        out << SensorMetricsCsvHeader(design) << '\n'
            << SensorMetricsCsvRow(design, figures) << '\n';
    } else {
        out << SensorMetricsJson(design, figures);
    }
    if (design.model == Model::kExact && !figures.exact.Settled()) {
        Complain(err, "warning: " + NotSettledText(design.exact, figures.exact));
    }
    if (design.model == Model::kMicromagnetic && figures.micromagnetic.unsettled_points > 0) {
        Complain(err, "warning: " + std::to_string(figures.micromagnetic.unsettled_points) +
                          " states did not settle within the minimiser's steps");
    }
    if (!figures.converged) WarnUnconverged(err, " at every field");
    return 0;
}

}  // namespace velmorin::cli

#include "cli/analyze_command.h"

#include "cli/long_run.h"
#include "design/sensor_run.h"
#include "export/sensor_text.h"
#include "support/number_text.h"

namespace velmorin::cli {
namespace {

// The resistance as analyze prints it: the window's 15-digit text.
std::string ResistanceText(const SensorRun& run) {
    return TextFromFloat(run.resistance);
}

}  // namespace

void AnalyzeCommand::Add(CommandLine& line) {
    command_ = line.AddCommand("analyze",
                               "Print the resistance and the numeric table at one scroll position");
    line.AddOption(command_, "--position", position_,
                   "Scroll position: 0 is field 1, at the top of the bar; 100 is field 0, at the "
                   "bottom",
                   ScrollPosition());
    design_.AddField(line, command_);
    design_.AddDesign(line, command_, {});
    command_->footer(Help({ExactRunCostHelp(false), PhysicalCostHelp(1), StopHelp()}));
}

int AnalyzeCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line, position_);
    if (!given.ok()) {
        Complain(err, given.Reason());
        return kUsageError;
    }
    WarnOfDesign(err, given.Value().design);
    const SensorRun run = WatchedRun(given.Value().design, given.Value().field);
    out << ResistanceText(run) + '\n';
    WriteTable(out, run, '\t');
    if (!run.converged) WarnUnconverged(err, " at every field");
    return 0;
}

}  // namespace velmorin::cli

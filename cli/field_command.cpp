#include "cli/field_command.h"

#include <unistd.h>

#include "conduction/current_flow.h"
#include "export/field_file.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::cli {

void FieldCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "field",
        "Write the magnetization (or the current density) of the run at one field as an OVF 2.0 "
        "file or as CSV");
    line.AddOption(command_, "--position", position_, "Scroll position, as for analyze",
                   WholeNumber(kMinPosition, kMaxPosition, "P"));
    design_.AddField(line, command_);
    design_.AddDesign(line, command_, {});
    line.AddOption(command_, "--quantity", quantity_,
                   "m: the magnetization (cos theta, sin theta, 0) at the nodes; j: the current "
                   "density at the cell centres, at a sense current of 1 mA (with current flow)",
                   OneOf({"m", "j"}, "Q"));
    line.AddOption(command_, "--format", format_,
                   "ovf: an OVF 2.0 file; csv: one line per node (or cell)",
                   OneOf({"ovf", "csv"}, "FORMAT"));
    line.AddOption(command_, "--data", data_,
                   "OVF data: text, or binary (8-byte little-endian doubles)",
                   OneOf({"text", "binary"}, "DATA"));
    line.AddOption(command_, "--output", output_path_, "File to write, whole or not at all",
                   FileName("FILE", "a file name, or - for standard output"));
}

int FieldCommand::Run(const CommandLine& line, std::ostream& /*out*/, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line, position_);
    if (!given.ok()) {
        Complain(err, given.Reason());
        return kUsageError;
    }
    WarnOfDesign(err, given.Value().design);
    const bool csv = format_ == "csv";
    const bool binary = data_ == "binary";
    if (csv && line.Given("--data")) {
        Complain(err, "--data " + QuotedText(data_) + " is for --format ovf; CSV is text");
        return kUsageError;
    }
    if (binary && output_path_ == "-" && ::isatty(STDOUT_FILENO)) {
        Complain(err, "--output -: standard output is a terminal; redirect it to a file or a pipe");
        return kUsageError;
    }
    const SensorDesign& design = given.Value().design;
    const SensorRun run = RunSensor(design, given.Value().field);
    const FieldQuantity quantity =
        quantity_ == "j" ? FieldQuantity::kCurrentDensity : FieldQuantity::kMagnetization;
    if (const Checked<void> has = CheckFieldQuantity(run, quantity); !has.ok()) {
        Complain(err, "--quantity " + quantity_ + " " + has.Reason() +
                          " (--resistance current adds it)");
        return kUsageError;
    }
    const Checked<void> written = WriteFieldFile(output_path_, design, run, quantity,
                                                 csv ? FieldFormat::kCsv : FieldFormat::kOvf,
                                                 binary ? OvfData::kBinary8 : OvfData::kText);
    if (!written.ok()) {
        Complain(err, "--output " + QuotedText(output_path_, kShownNameCharacters) + " " +
                          written.Reason());
        return kOutputError;
    }
    if (!run.converged) WarnUnconverged(err, "");
    return 0;
}

}  // namespace velmorin::cli

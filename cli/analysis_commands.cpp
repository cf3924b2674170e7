#include "cli/analysis_commands.h"

#include <unistd.h>

#include "core/builtin_palette.h"
#include "core/curve_table.h"
#include "core/number_text.h"
#include "core/sensor_run.h"
#include "core/text.h"
#include "export/picture_file.h"
#include "export/sensor_text.h"
#include "export/table_text.h"
#include "raster/palette_file.h"

namespace velmorin::cli {
namespace {

ValueForm<int> ScrollPosition() {
    return WholeNumber(kMinPosition, kMaxPosition, "P");
}

// The palette named on the command line, read as the window reads its file:
// a short file leaves the rest of the 256 entries black, with a warning.
// Returns 0, or the status to end with.
int ReadPalette(const std::string& path, PaletteBytes& palette, std::ostream& err) {
    palette.fill(0);
    const raster::PaletteFileRead read = raster::ReadPaletteFile(path, palette);
    const std::string named = "--palette " + QuotedText(path);
    if (!read.ok()) {
        Complain(err, named + " " + read.Reason());
        return kUsageError;
    }
    if (read.bytes < palette.size()) {
        Complain(err, "warning: " + named + " holds " + std::to_string(read.bytes / 4) +
                          " of the 256 entries (" + std::to_string(read.bytes) +
                          (read.bytes == 1 ? " byte" : " bytes") + "); the missing ones are black");
    }
    return 0;
}

// The resistance as analyze prints it: the window's 15-digit text.
std::string ResistanceText(const SensorRun& run) {
    return TextFromFloat(run.resistance);
}

// One line on `err` when current flow fell short of its tolerance.
void WarnUnconverged(bool converged, std::ostream& err) {
    if (!converged) {
        Complain(err, "warning: current flow did not reach its tolerance (" +
                          ShortestText(kCurrentTolerance) + ") at every field");
    }
}

// A field of --from or --to for the design's model, or why not.
Checked<double> RangeEnd(const std::string& option, const std::string& text, Model model) {
    const Checked<double> field = FieldFromText(model, text);
    if (!field.ok()) return Refusal{RefusedText(option, text, field.Reason())};
    return field.Value();
}

ValueForm<std::string> FieldText() {
    return ValueForm<std::string>{
        "F", "a decimal number from 0 to 1 (-1 to 1 in the physical model)",
        [](const std::string& text) -> Checked<std::string> { return text; }};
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
}

int AnalyzeCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line, position_);
    if (!given.ok()) {
        Complain(err, given.Reason());
        return kUsageError;
    }
    const SensorRun run = RunSensor(given.Value().design, given.Value().field);
    out << ResistanceText(run) + '\n';
    WriteTable(out, run, '\t');
    WarnUnconverged(run.converged, err);
    return 0;
}

void TableCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "table", "Print the numeric table at one scroll position, as the window's Export table");
    line.AddOption(command_, "--position", position_, "Scroll position, as for analyze",
                   ScrollPosition());
    design_.AddField(line, command_);
    line.AddOption(command_, "--format", format_,
                   "csv: comma-separated; tsv: tab-separated, as analyze prints it",
                   OneOf({"csv", "tsv"}, "FORMAT"));
    design_.AddDesign(line, command_, {});
}

int TableCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line, position_);
    if (!given.ok()) {
        Complain(err, given.Reason());
        return kUsageError;
    }
    WriteTable(out, RunSensor(given.Value().design, given.Value().field),
               format_ == "csv" ? ',' : '\t');
    return 0;
}

void SweepCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "sweep",
        "Print the transfer curve as CSV: positions 0 to 100, or --points fields from --from to "
        "--to");
    line.AddOption(command_, "--from", from_, "0 in the exact model, -1 in the physical",
                   "The first field", FieldText());
    line.AddOption(command_, "--to", to_, "1", "The last field", FieldText());
    design_.AddDesign(line, command_, {.points = true});
}

int SweepCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line);
    if (!given.ok()) {
        Complain(err, given.Reason());
        return kUsageError;
    }
    const SensorDesign& design = given.Value().design;
    const bool range = from_ || to_ || line.Given("--points");
    if (design.model == Model::kExact && !range) {
        if (design == SensorDesign{}) {
            out << SweepText(ComputeCurveTable());
            return 0;
        }
        const std::vector<double> fields = FieldsBetween(Model::kExact, 0, 1, kDefaultPoints);
        const SensorCurve curve = RunSensorCurve(design, fields);
        out << PositionSweepCsv(curve);
        WarnUnconverged(curve.Converged(), err);
        return 0;
    }
    double from = LowestField(design.model);
    double to = kFieldHigh;
    for (const auto& [option, text, end] :
         {std::tuple{"--from", &from_, &from}, std::tuple{"--to", &to_, &to}}) {
        if (!*text) continue;
        const Checked<double> field = RangeEnd(option, **text, design.model);
        if (!field.ok()) {
            Complain(err, field.Reason());
            return kUsageError;
        }
        *end = field.Value();
    }
    const SensorCurve curve =
        RunSensorCurve(design, FieldsBetween(design.model, from, to, design.points));
    out << CurveCsv(design.model, curve);
    WarnUnconverged(curve.Converged(), err);
    return 0;
}

void PictureCommand::Add(CommandLine& line) {
    command_ = line.AddCommand("picture",
                               "Write the field picture at one scroll position as an indexed PNG");
    line.AddOption(command_, "--position", position_, "Scroll position, as for analyze",
                   ScrollPosition());
    design_.AddField(line, command_);
    design_.AddDesign(line, command_, {.physical = false});
    line.AddOption(command_, "--palette", palette_path_,
                   "Palette file, 256 entries of red, green, blue and an unused byte; without it "
                   "the shipped color3.pal",
                   FileName("FILE"));
    line.AddOption(command_, "--output", output_path_, "PNG file to write",
                   FileName("FILE.png", "a file name, or - for standard output"),
                   Presence::kRequired);
}

int PictureCommand::Run(const CommandLine& line, std::ostream& /*out*/, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line, position_);
    std::string problem = given.Reason();
    if (problem.empty()) problem = PictureProblem(given.Value().design);
    if (!problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    if (output_path_ == "-" && ::isatty(STDOUT_FILENO)) {
        Complain(err, "--output -: standard output is a terminal; redirect it to a file or a pipe");
        return kUsageError;
    }
    PaletteBytes palette = BuiltinPalette();
    if (!palette_path_.empty()) {
        if (const int status = ReadPalette(palette_path_, palette, err); status != 0) return status;
    }
    problem = WritePicture(output_path_, given.Value().design.exact,
                           static_cast<float>(given.Value().field), palette);
    if (!problem.empty()) {
        Complain(err, "--output " + QuotedText(output_path_) + " " + problem);
        return kOutputError;
    }
    return 0;
}

std::string PictureProblem(const SensorDesign& sensor) {
    const Design& design = sensor.exact;
    if (design.rows != SensorGrid::kRows || design.cols != SensorGrid::kCols) {
        return "the picture is drawn for 16 x 32 grids only, not " + TextFromInt(design.rows) +
               " x " + TextFromInt(design.cols);
    }
    if (!(design.bias >= 0 && design.bias <= 1)) {
        return "the picture is drawn for angles from 0 to 1, so for a bias from 0 to 1, not " +
               ShortestText(design.bias);
    }
    return {};
}

}  // namespace velmorin::cli

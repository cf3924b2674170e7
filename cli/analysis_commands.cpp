#include "cli/analysis_commands.h"

#include <unistd.h>

#include "core/builtin_palette.h"
#include "core/curve_table.h"
#include "core/number_text.h"
#include "core/text.h"
#include "export/picture_file.h"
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

}  // namespace

void AnalyzeCommand::Add(CommandLine& line) {
    command_ = line.AddCommand("analyze",
                               "Print the resistance and the numeric table at one scroll position");
    line.AddOption(command_, "--position", position_,
                   "Scroll position: 0 is field 1, at the top of the bar; 100 is field 0, at the "
                   "bottom",
                   ScrollPosition());
    design_.AddField(line, command_);
    design_.AddRunParameters(line, command_, false);
}

int AnalyzeCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    DesignCase design;
    if (const std::string problem = design_.Read(line, design); !problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    const Relaxed run = RelaxDesign(design.design, design_.Field(position_));
    out << TextFromFloat(run.resistance) + '\n';
    WriteTable(out, run, '\t');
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
}

int TableCommand::Run(const CommandLine& line, std::ostream& out, std::ostream& err) const {
    DesignCase design;
    if (const std::string problem = design_.Read(line, design); !problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    WriteTable(out, RelaxDesign(design.design, design_.Field(position_)),
               format_ == "csv" ? ',' : '\t');
    return 0;
}

void SweepCommand::Add(CommandLine& line) {
    command_ = line.AddCommand("sweep", "Print the transfer curve as CSV, positions 0 to 100");
}

int SweepCommand::Run(const CommandLine& /*line*/, std::ostream& out, std::ostream& /*err*/) const {
    out << SweepText(ComputeCurveTable());
    return 0;
}

void PictureCommand::Add(CommandLine& line) {
    command_ = line.AddCommand("picture",
                               "Write the field picture at one scroll position as an indexed PNG");
    line.AddOption(command_, "--position", position_, "Scroll position, as for analyze",
                   ScrollPosition());
    design_.AddField(line, command_);
    design_.AddRunParameters(line, command_, false);
    line.AddOption(command_, "--palette", palette_path_,
                   "Palette file, 256 entries of red, green, blue and an unused byte; without it "
                   "the shipped color3.pal",
                   FileName("FILE"));
    line.AddOption(command_, "--output", output_path_, "PNG file to write",
                   FileName("FILE.png", "a file name, or - for standard output"),
                   Presence::kRequired);
}

int PictureCommand::Run(const CommandLine& line, std::ostream& /*out*/, std::ostream& err) const {
    DesignCase design;
    std::string problem = design_.Read(line, design);
    if (problem.empty()) problem = PictureProblem(design.design);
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
    problem = WritePicture(output_path_, design.design, design_.Field(position_), palette);
    if (!problem.empty()) {
        Complain(err, "--output " + QuotedText(output_path_) + " " + problem);
        return kOutputError;
    }
    return 0;
}

std::string PictureProblem(const Design& design) {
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

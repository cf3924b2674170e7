#include "cli/analysis_commands.h"

#include <unistd.h>

#include "core/builtin_palette.h"
#include "core/curve_table.h"
#include "core/number_text.h"
#include "core/text.h"
#include "export/output_file.h"
#include "export/picture_file.h"
#include "export/table_text.h"
#include "raster/palette_file.h"

namespace velmorin::cli {
namespace {

ValueForm<int> ScrollPosition() {
    return WholeNumber(kMinPosition, kMaxPosition, "P");
}

// What a palette file of `bytes` bytes, fewer than 1024, holds: its whole
// entries and, of the entry it ends in, the colours it reaches; the rest of
// the palette is black. "holds 255 whole entries of the 256 and the red,
// green and blue of entry 255 (1023 bytes); the rest is black".
std::string ShortPaletteText(std::size_t bytes) {
    const std::size_t whole = bytes / 4;
    std::string text = "holds " + std::to_string(whole) +
                       (whole == 1 ? " whole entry" : " whole entries") + " of the 256";
    constexpr const char* kPart[] = {"", "the red", "the red and green", "the red, green and blue"};
    if (bytes % 4 != 0)
        text += std::string(" and ") + kPart[bytes % 4] + " of entry " + std::to_string(whole);
    return text + " (" + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
           "); the rest is black";
}

// The palette named on the command line, read as the window reads its file:
// a short file leaves the rest of the palette black, with a warning. Returns
// 0, or the status to end with.
int ReadPalette(const std::string& path, PaletteBytes& palette, std::ostream& err) {
    palette.fill(0);
    const raster::PaletteFileRead read = raster::ReadPaletteFile(path, palette);
    const std::string named = "--palette " + QuotedText(path, kShownNameCharacters);
    if (!read.ok()) {
        Complain(err, named + " " + read.Reason());
        return kUsageError;
    }
    if (read.bytes < palette.size())
        Complain(err, "warning: " + named + " " + ShortPaletteText(read.bytes));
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
    if (problem.empty()) problem = PictureProblem(line, design.design);
    if (!problem.empty()) {
        Complain(err, problem);
        return kUsageError;
    }
    if (IsStandardOutputName(output_path_) && ::isatty(STDOUT_FILENO)) {
        const std::string named = output_path_ == "-" ? "-" : QuotedText(output_path_);
        Complain(err, "--output " + named +
                          ": standard output is a terminal; redirect it to a file or a pipe");
        return kUsageError;
    }
    PaletteBytes palette = BuiltinPalette();
    if (!palette_path_.empty()) {
        if (const int status = ReadPalette(palette_path_, palette, err); status != 0) return status;
    }
    problem = WritePicture(output_path_, design.design, design_.Field(position_), palette);
    if (!problem.empty()) {
        Complain(err, "--output " + QuotedText(output_path_, kShownNameCharacters) + " " + problem);
        return kOutputError;
    }
    return 0;
}

std::string PictureProblem(const CommandLine& line, const Design& design) {
    // Only an option given can hold a value the picture cannot show: the
    // defaults are the window's run.
    const auto given = [&line](const std::string& name) {
        return name + " " + QuotedText(line.GivenText(name));
    };
    constexpr std::string_view kGrid = ": the picture is drawn for 16 x 32 grids only";
    if (design.rows != SensorGrid::kRows)
        return given("--rows") + " is not 16" + std::string(kGrid);
    if (design.cols != SensorGrid::kCols)
        return given("--cols") + " is not 32" + std::string(kGrid);
    if (!(design.bias >= 0 && design.bias <= 1)) {
        return given("--bias") + " is outside 0 to 1: the picture is drawn for angles from 0 to 1";
    }
    return {};
}

}  // namespace velmorin::cli

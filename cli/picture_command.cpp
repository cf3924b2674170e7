#include "cli/picture_command.h"

#include <unistd.h>

#include <optional>

#include "cli/long_run.h"
#include "design/work_estimate.h"
#include "exact/builtin_palette.h"
#include "exact/picture.h"
#include "export/output_file.h"
#include "export/picture_file.h"
#include "raster/palette_file.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::cli {
namespace {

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
    command_->footer(Help({ExactRunCostHelp(true), StopHelp()}));
}

int PictureCommand::Run(const CommandLine& line, std::ostream& /*out*/, std::ostream& err) const {
    const Checked<DesignOptions::Given> given = design_.Read(line, position_);
    const Checked<void> shown = given.ok() ? CheckPicture(line, given.Value().design)
                                           : Checked<void>(Refusal{given.Reason()});
    if (!shown.ok()) {
        Complain(err, shown.Reason());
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
    // The run first, stopped by Ctrl+C before the file exists: End() returns
    // only when no signal stopped it, so it ran to its end.
    LongRun long_run(ExactWork(given.Value().design.exact, 1));
    const std::optional<Relaxed> run = RelaxDesign(
        given.Value().design.exact, static_cast<float>(given.Value().field), long_run.Watch());
    long_run.End();
    Picture picture;
    DrawFieldPicture(picture.Rows(), run->grid.Rows());
    const Checked<void> written = WritePicturePng(output_path_, picture, palette);
    if (!written.ok()) {
        Complain(err, "--output " + QuotedText(output_path_, kShownNameCharacters) + " " +
                          written.Reason());
        return kOutputError;
    }
    return 0;
}

Checked<void> CheckPicture(const CommandLine& line, const SensorDesign& sensor) {
    const Design& design = sensor.exact;
    // Only a value given can be one the picture cannot show: the defaults are
    // the window's run.
    const auto given = [&line](const std::string& name, const std::string& value) {
        const std::string text = line.GivenText(name);
        if (!text.empty()) return name + " " + QuotedText(text);
        return name.substr(2) + " " + value + " (from the design file)";
    };
    constexpr std::string_view kGrid = ": the picture is drawn for 16 x 32 grids only";
    if (design.rows != SensorGrid::kRows)
        return Refusal{given("--rows", TextFromInt(design.rows)) + " is not 16" +
                       std::string(kGrid)};
    if (design.cols != SensorGrid::kCols)
        return Refusal{given("--cols", TextFromInt(design.cols)) + " is not 32" +
                       std::string(kGrid)};
    if (!(design.bias >= 0 && design.bias <= 1)) {
        return Refusal{given("--bias", ShortestText(design.bias)) +
                       " is outside 0 to 1: the picture is drawn for angles from 0 to 1"};
    }
    return {};
}

}  // namespace velmorin::cli

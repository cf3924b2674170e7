// velmorin-cli: the Velmorin analysis on the command line.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/metrics_command.h"
#include "cli/study_command.h"
#include "core/builtin_palette.h"
#include "core/run.h"
#include "core/text.h"
#include "export/picture_file.h"
#include "export/table_text.h"
#include "raster/palette_file.h"

namespace {

using velmorin::cli::Complain;
using velmorin::cli::kOutputError;
using velmorin::cli::kUsageError;

velmorin::cli::ValueForm ScrollPosition() {
    return velmorin::cli::WholeNumber(velmorin::kMinPosition, velmorin::kMaxPosition, "P");
}

// The palette named on the command line, read as the window reads its file:
// a short file leaves the rest of the 256 entries black, with a warning.
// Returns 0, or the status to end with.
int ReadPalette(const std::string& path, velmorin::PaletteBytes& palette) {
    palette.fill(0);
    const raster::PaletteFileRead read = raster::ReadPaletteFile(path, palette);
    const std::string named = "--palette " + velmorin::QuotedText(path);
    if (!read.ok()) {
        Complain(std::cerr, named + " " + read.Reason());
        return kUsageError;
    }
    if (read.bytes < palette.size()) {
        Complain(std::cerr, "warning: " + named + " holds " + std::to_string(read.bytes / 4) +
                                " of the 256 entries (" + std::to_string(read.bytes) +
                                (read.bytes == 1 ? " byte" : " bytes") +
                                "); the missing ones are black");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    velmorin::cli::CommandLine line(
        "velmorin-cli", "Velmorin: a biased magnetoresistive sensor element, relaxed and measured.",
        std::string("velmorin-cli ") + VELMORIN_VERSION);

    int position = velmorin::kMaxPosition;
    CLI::App* analyze = line.AddCommand(
        "analyze", "Print the resistance and the numeric table at one scroll position");
    line.AddOption(analyze, "--position", position,
                   "Scroll position: 0 is field 1, at the top of the bar; 100 is field 0, at the "
                   "bottom",
                   ScrollPosition());
    velmorin::cli::DesignOptions analyze_design;
    analyze_design.AddField(line, analyze);
    analyze_design.AddRunParameters(line, analyze, false);

    int table_position = velmorin::kMaxPosition;
    std::string table_format = "csv";
    CLI::App* table = line.AddCommand(
        "table", "Print the numeric table at one scroll position, as the window's Export table");
    line.AddOption(table, "--position", table_position, "Scroll position, as for analyze",
                   ScrollPosition());
    velmorin::cli::DesignOptions table_design;
    table_design.AddField(line, table);
    line.AddOption(table, "--format", table_format,
                   "csv: comma-separated; tsv: tab-separated, as analyze prints it",
                   velmorin::cli::OneOf({"csv", "tsv"}, "FORMAT"));

    CLI::App* sweep =
        line.AddCommand("sweep", "Print the transfer curve as CSV, positions 0 to 100");

    int picture_position = velmorin::kMaxPosition;
    std::string palette_path;
    std::string output_path;
    CLI::App* picture = line.AddCommand(
        "picture", "Write the field picture at one scroll position as an indexed PNG");
    line.AddOption(picture, "--position", picture_position, "Scroll position, as for analyze",
                   ScrollPosition());
    velmorin::cli::DesignOptions picture_design;
    picture_design.AddField(line, picture);
    picture_design.AddRunParameters(line, picture, false);
    line.AddOption(picture, "--palette", palette_path,
                   "Palette file, 256 entries of red, green, blue and an unused byte; without it "
                   "the shipped color3.pal",
                   velmorin::cli::FileName("FILE"));
    line.AddOption(picture, "--output", output_path, "PNG file to write",
                   velmorin::cli::FileName("FILE.png", "a file name, or - for standard output"),
                   velmorin::cli::Presence::kRequired);

    velmorin::cli::MetricsCommand metrics;
    velmorin::cli::AddMetricsCommand(line, metrics);
    velmorin::cli::StudyCommand study;
    velmorin::cli::AddStudyCommand(line, study);

    if (const auto status = line.Parse(argc, argv, std::cout, std::cerr)) return *status;

    velmorin::DesignCase design;
    if (line.Chosen() == analyze) {
        if (const std::string problem = analyze_design.Read(line, design); !problem.empty()) {
            Complain(std::cerr, problem);
            return kUsageError;
        }
        velmorin::cli::WriteAnalysis(std::cout, design.design, analyze_design.Field(position));
    }
    if (line.Chosen() == table) {
        if (const std::string problem = table_design.Read(line, design); !problem.empty()) {
            Complain(std::cerr, problem);
            return kUsageError;
        }
        velmorin::WriteTable(
            std::cout, velmorin::RelaxDesign(design.design, table_design.Field(table_position)),
            table_format == "csv" ? ',' : '\t');
    }
    if (line.Chosen() == sweep) velmorin::cli::WriteSweep(std::cout);
    if (line.Chosen() == metrics.command) {
        const int status = velmorin::cli::RunMetricsCommand(line, metrics, std::cout, std::cerr);
        if (status != 0) return status;
    }
    if (line.Chosen() == study.command) return velmorin::cli::RunStudyCommand(study);
    if (line.Chosen() == picture) {
        std::string problem = picture_design.Read(line, design);
        if (problem.empty()) problem = velmorin::cli::PictureProblem(design.design);
        if (!problem.empty()) {
            Complain(std::cerr, problem);
            return kUsageError;
        }
        if (output_path == "-" && ::isatty(STDOUT_FILENO)) {
            Complain(std::cerr,
                     "--output -: standard output is a terminal; redirect it to a file or a pipe");
            return kUsageError;
        }
        velmorin::PaletteBytes palette = velmorin::BuiltinPalette();
        if (!palette_path.empty()) {
            if (const int status = ReadPalette(palette_path, palette); status != 0) return status;
        }
        problem = velmorin::WritePicture(output_path, design.design,
                                         picture_design.Field(picture_position), palette);
        if (!problem.empty()) {
            Complain(std::cerr, "--output " + velmorin::QuotedText(output_path) + " " + problem);
            return kOutputError;
        }
    }

    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        const int error = errno != 0 ? errno : EIO;
        Complain(std::cerr,
                 "cannot write to standard output: " + std::generic_category().message(error));
        return kOutputError;
    }
    return 0;
}

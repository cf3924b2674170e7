// velmorin-cli: the Velmorin analysis on the command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/core/analysis.h"
#include "cli/commands.h"
#include "cli/design_options.h"
#include "cli/metrics_command.h"
#include "cli/study_command.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kOutputError = 1;

constexpr const char* kAnalyzeUsage =
    "usage: velmorin-cli analyze [--position P | --field F] [run parameters], P a whole number "
    "from 0 to 100, F a decimal from 0 to 1";
constexpr const char* kSweepUsage = "usage: velmorin-cli sweep";
constexpr const char* kPictureUsage =
    "usage: velmorin-cli picture [--position P | --field F] [run parameters] [--palette FILE] "
    "--output FILE.png, P a whole number from 0 to 100, F a decimal from 0 to 1";
constexpr const char* kTopUsage =
    "usage: velmorin-cli analyze [--position P | --field F] | sweep | picture [--position P | "
    "--field F] [--palette FILE] --output FILE.png | metrics [--points N] [--format json|csv] | "
    "study FILE.csv [--jobs N] [--shard K/N] [--output FILE] | --help | --version";

// A whole number from 0 to 100, with a message that names which of the two
// the value misses.
CLI::Validator PositionValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            int number = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, error] = std::from_chars(value.data(), end, number);
            if (value.empty() || error == std::errc::invalid_argument || ptr != end) {
                return "'" + value + "' is not a whole number";
            }
            if (error == std::errc::result_out_of_range || number < velmorin::kMinPosition ||
                number > velmorin::kMaxPosition) {
                return value + " is outside 0 to 100";
            }
            return {};
        },
        "INT in 0..100", "position");
}

// The subcommand a command line names, if its first word is not an option.
bool NamesUnknownSubcommand(int argc, char** argv, const CLI::App& app, std::string& word) {
    if (argc < 2 || argv[1][0] == '-') return false;
    word = argv[1];
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_name() == word) return false;
    }
    return true;
}

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Velmorin: a biased magnetoresistive sensor element, relaxed and measured.",
                 "velmorin-cli"};
    app.set_version_flag("--version", std::string("velmorin-cli ") + VELMORIN_VERSION);
    app.require_subcommand(1, 1);

    int position = velmorin::kMaxPosition;
    CLI::App* analyze = app.add_subcommand(
        "analyze", "Print the resistance and the numeric table at one scroll position");
    CLI::Option* analyze_position =
        analyze
            ->add_option("--position", position,
                         "Scroll position, 0 (field 1, top of the bar) to 100 (field 0, bottom)")
            ->check(PositionValidator())
            ->capture_default_str();
    velmorin::cli::DesignOptions analyze_design;
    analyze_design.AddField(*analyze, analyze_position);
    analyze_design.AddRunParameters(*analyze, false);
    CLI::App* sweep =
        app.add_subcommand("sweep", "Print the transfer curve as CSV, positions 0 to 100");

    int picture_position = velmorin::kMaxPosition;
    std::string palette_path;
    std::string output_path;
    CLI::App* picture = app.add_subcommand(
        "picture", "Write the field picture at one scroll position as an indexed PNG");
    CLI::Option* picture_position_option =
        picture->add_option("--position", picture_position, "Scroll position, 0 to 100")
            ->check(PositionValidator())
            ->capture_default_str();
    velmorin::cli::DesignOptions picture_design;
    picture_design.AddField(*picture, picture_position_option);
    picture_design.AddRunParameters(*picture, false);
    picture->add_option("--palette", palette_path,
                        "Palette file (256 entries of red, green, blue, unused); default: the "
                        "shipped color3.pal");
    picture->add_option("--output", output_path, "PNG file to write")->required();

    velmorin::cli::MetricsCommand metrics;
    velmorin::cli::AddMetricsCommand(app, metrics);
    velmorin::cli::StudyCommand study;
    velmorin::cli::AddStudyCommand(app, study);

    std::string word;
    if (NamesUnknownSubcommand(argc, argv, app, word)) {
        std::cerr << "velmorin-cli: unknown subcommand '" << word << "'; " << kTopUsage << '\n';
        return kUsageError;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        const char* usage = kTopUsage;
        if (analyze->parsed()) usage = kAnalyzeUsage;
        if (sweep->parsed()) usage = kSweepUsage;
        if (picture->parsed()) usage = kPictureUsage;
        if (metrics.command->parsed()) usage = velmorin::cli::kMetricsUsage;
        if (study.command->parsed()) usage = velmorin::cli::kStudyUsage;
        std::cerr << "velmorin-cli: " << OneLine(e.what()) << "; " << usage << '\n';
        return kUsageError;
    }

    velmorin::DesignCase design;
    if (*analyze) {
        if (const std::string problem = analyze_design.Read(design); !problem.empty()) {
            std::cerr << "velmorin-cli: " << problem << "; " << kAnalyzeUsage << '\n';
            return kUsageError;
        }
        velmorin::cli::WriteAnalysis(std::cout, design.design, analyze_design.Field(position));
    }
    if (*sweep) velmorin::cli::WriteSweep(std::cout);
    if (*metrics.command) {
        const int status = velmorin::cli::RunMetricsCommand(metrics, std::cout, std::cerr);
        if (status != 0) return status;
    }
    if (*study.command) return velmorin::cli::RunStudyCommand(study);
    if (*picture) {
        std::string problem = picture_design.Read(design);
        if (problem.empty()) problem = velmorin::cli::PictureProblem(design.design);
        if (!problem.empty()) {
            std::cerr << "velmorin-cli: " << problem << "; " << kPictureUsage << '\n';
            return kUsageError;
        }
        velmorin::cli::PaletteBytes palette = velmorin::cli::ShippedPalette();
        if (!palette_path.empty()) {
            const std::string problem = velmorin::cli::ReadPaletteFile(palette_path, palette);
            if (!problem.empty()) {
                std::cerr << "velmorin-cli: --palette: " << problem << "; " << kPictureUsage
                          << '\n';
                return kUsageError;
            }
        }
        problem = velmorin::cli::WritePicture(output_path, design.design,
                                              picture_design.Field(picture_position), palette);
        if (!problem.empty()) {
            std::cerr << "velmorin-cli: " << problem << '\n';
            return kOutputError;
        }
    }

    std::cout.flush();
    if (!std::cout) {
        std::cerr << "velmorin-cli: cannot write the output\n";
        return kOutputError;
    }
    return 0;
}

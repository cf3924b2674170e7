// velmorin-cli run as a user runs it: a separate process, its stdout, stderr
// and exit status.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/analysis.h"
#include "app/core/picture.h"
#include "cli/picture_file.h"

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with fixed, shell-safe arguments; `redirect` replaces the
// capture of stdout when given.
Result RunCli(const std::string& args, const std::string& redirect = {}) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = "velmorin_cli_test_" + std::to_string(::getpid());
    const auto out = dir / (stem + ".out");
    const auto err = dir / (stem + ".err");
    const std::string command = std::string("LC_ALL=C.UTF-8 ") + VELMORIN_CLI + " " + args + " " +
                                (redirect.empty() ? "> " + out.string() : redirect) + " 2> " +
                                err.string() + " < /dev/null";
    const int raw = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = redirect.empty() ? ReadFile(out) : "";
    result.err = ReadFile(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

TEST(CliAnalyze, DefaultsToTheStartPositionAndPrintsResistanceThenTable) {
    const Result r = RunCli("analyze");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Split(r.out, '\n');
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "2.01789220967");
    for (std::size_t row = 1; row < lines.size(); ++row) {
        std::vector<std::string> cells = Split(lines[row], '\t');
        ASSERT_EQ(cells.size(), 33u) << "table row " << row - 1;
    }
    EXPECT_EQ(Split(lines[1], '\t')[0], "");  // the corner is never written
    EXPECT_EQ(Split(lines[1], '\t')[32], "31");
    EXPECT_EQ(Split(lines[3], '\t')[0], "1");
    EXPECT_EQ(Split(lines[3], '\t')[2], "0.0514811351895332");
    EXPECT_EQ(Split(lines[9], '\t')[16], "0.560770988464355");
}

TEST(CliAnalyze, PositionZeroIsFullField) {
    const Result r = RunCli("analyze --position 0");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Split(r.out, '\n');
    EXPECT_EQ(lines[0], "2.01375879225215");
    EXPECT_EQ(Split(lines[2], '\t')[2], "1");
    EXPECT_EQ(Split(lines[3], '\t')[2], "0.52479487657547");
}

TEST(CliAnalyze, PeriodWhateverTheLocale) {
    const Result r = RunCli("analyze --position=1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Split(Split(r.out, '\n')[2], '\t')[5], "0.990000009536743");
}

TEST(CliSweep, TransferCurveAsCsv) {
    const Result r = RunCli("sweep");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Split(r.out, '\n');
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "position,field,resistance");
    EXPECT_EQ(lines[1], "0,1,2.01375879225215");
    EXPECT_EQ(lines[2].rfind("1,0.990000009536743,", 0), 0u) << lines[2];
    EXPECT_EQ(lines[100].rfind("99,0.00999999977648258,", 0), 0u) << lines[100];
    EXPECT_EQ(lines[101], "100,0,2.01789220967");
}

TEST(CliInfo, HelpAndVersionSucceed) {
    const Result help = RunCli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("analyze"), std::string::npos);
    EXPECT_NE(help.out.find("sweep"), std::string::npos);
    const Result version = RunCli("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("velmorin-cli ", 0), 0u);
}

struct BadInput {
    const char* name;
    const char* args;
    const char* says;  // part of the one-line message
};

class CliBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CliBadInput, OneLineOnStderrNothingOnStdoutStatusTwo) {
    const Result r = RunCli(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: velmorin-cli"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadInput,
    ::testing::Values(BadInput{"AboveRange", "analyze --position 101", "101 is outside 0 to 100"},
                      BadInput{"BelowRange", "analyze --position -1", "-1 is outside 0 to 100"},
                      BadInput{"Huge", "analyze --position 99999999999", "outside 0 to 100"},
                      BadInput{"Fraction", "analyze --position 1.5", "'1.5' is not a whole number"},
                      BadInput{"Word", "analyze --position ten", "'ten' is not a whole number"},
                      BadInput{"MissingValue", "analyze --position", "--position"},
                      BadInput{"UnknownSubcommand", "frobnicate",
                               "unknown subcommand 'frobnicate'"},
                      BadInput{"UnknownOption", "analyze --bogus", "--bogus"},
                      BadInput{"OptionOnSweep", "sweep --position 3", "--position"},
                      BadInput{"NoSubcommand", "", "subcommand"},
                      BadInput{"PictureWithoutOutput", "picture", "--output is required"},
                      BadInput{"PicturePosition", "picture --position 300 --output x.png",
                               "300 is outside 0 to 100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliOutput, FailedWriteIsAnErrorNotASuccess) {
    const Result r = RunCli("sweep", "> /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

struct Png {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    std::vector<png_color> palette;
    std::vector<std::vector<std::uint8_t>> rows;  // top row first
};

Png ReadPng(const std::filesystem::path& path) {
    Png result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_get_IHDR(png, info, &result.width, &result.height, &result.bit_depth, &result.colour_type,
                 nullptr, nullptr, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    result.palette.assign(colours, colours + count);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 r = 0; r < result.height; ++r) {
        result.rows.emplace_back(rows[r], rows[r] + result.width);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

class CliPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("velmorin_picture_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

TEST_F(CliPicture, WritesTheRunsPictureTopRowFirstWithTheShippedPalette) {
    const auto out = dir_ / "field.png";
    const Result r = RunCli("picture --position 50 --output " + out.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const Png png = ReadPng(out);
    ASSERT_EQ(png.width, 400u);
    ASSERT_EQ(png.height, 400u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);
    const auto& shipped = velmorin::BuiltinPalette();
    for (int n = 0; n < 256; ++n) {
        EXPECT_EQ(png.palette[n].red, shipped[4 * n]);
        EXPECT_EQ(png.palette[n].green, shipped[4 * n + 1]);
        EXPECT_EQ(png.palette[n].blue, shipped[4 * n + 2]);
    }
    const velmorin::Relaxed run = velmorin::RelaxAt(50);
    velmorin::Picture expected;
    velmorin::DrawFieldPicture(expected.Rows(), run.grid.Rows());
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            ASSERT_EQ(png.rows[399 - y][x], expected.At(x, y)) << x << "," << y;
        }
    }
}

TEST_F(CliPicture, UsesTheGivenPalette) {
    const auto pal = dir_ / "ramp.pal";
    {
        std::ofstream file(pal, std::ios::binary);
        for (int n = 0; n < 256; ++n)
            file << char(n) << char(255 - n) << char(7) << char(99);
    }
    const auto out = dir_ / "ramp.png";
    const Result r = RunCli("picture --palette " + pal.string() + " --output " + out.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const Png png = ReadPng(out);
    ASSERT_EQ(png.palette.size(), 256u);
    EXPECT_EQ(png.palette[200].red, 200);
    EXPECT_EQ(png.palette[200].green, 55);
    EXPECT_EQ(png.palette[200].blue, 7);
}

TEST_F(CliPicture, UnwritableOutputFailsAndLeavesNothingBehind) {
    std::vector<std::filesystem::path> targets = {dir_ / "missing" / "x.png", dir_ / "taken"};
    std::filesystem::create_directories(dir_ / "taken");  // a directory in the way
    if (::geteuid() != 0) {
        std::filesystem::create_directories(dir_ / "locked");
        ::chmod((dir_ / "locked").c_str(), 0555);
        targets.push_back(dir_ / "locked" / "x.png");
    }
    for (const auto& target : targets) {
        const Result r = RunCli("picture --output " + target.string());
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // No temporary or partial file anywhere in the directory.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

TEST_F(CliPicture, ExistingFileIsReplacedWhole) {
    const auto out = dir_ / "again.png";
    { std::ofstream(out) << "old contents"; }
    ASSERT_EQ(RunCli("picture --position 0 --output " + out.string()).status, 0);
    EXPECT_EQ(ReadPng(out).width, 400u);
}

TEST_F(CliPicture, UnreadablePaletteIsBadInput) {
    const Result dir =
        RunCli("picture --palette " + dir_.string() + " --output " + (dir_ / "x.png").string());
    EXPECT_EQ(dir.status, 2);
    EXPECT_NE(dir.err.find("is a directory"), std::string::npos) << dir.err;
    const Result missing = RunCli("picture --palette " + (dir_ / "none.pal").string() +
                                  " --output " + (dir_ / "x.png").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.png"));
}

}  // namespace

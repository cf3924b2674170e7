// velmorin-cli run as a user runs it: a separate process, its stdout, stderr
// and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "exact/analysis.h"
#include "exact/picture.h"
#include "export/output_file.h"
#include "export/picture_file.h"
#include "study/study_file.h"
#include "tests/child_process.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using velmorin_test::ChildOptions;
using velmorin_test::ChildResult;
using velmorin_test::ScratchDir;

ChildResult RunCli(std::vector<std::string> args, ChildOptions options = {}) {
    args.insert(args.begin(), VELMORIN_CLI);
    options.set_environment.push_back("LC_ALL=C.UTF-8");
    options.timeout = std::chrono::seconds(30);
    ChildResult r = velmorin_test::RunChild(args, options);
    EXPECT_FALSE(r.timed_out) << "velmorin-cli did not end";
    EXPECT_EQ(r.start_error, "");
    return r;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Exactly one line on stderr.
::testing::AssertionResult OneLine(const std::string& err) {
    if (!err.empty() && err.find('\n') == err.size() - 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not one line: [" << err << "]";
}

TEST(CliAnalyze, DefaultsToTheStartPositionAndPrintsResistanceThenTable) {
    const ChildResult r = RunCli({"analyze"});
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
    // Both ends of the range are positions.
    EXPECT_EQ(RunCli({"analyze", "--position", "100"}).out, r.out);
}

TEST(CliAnalyze, PositionZeroIsFullField) {
    const ChildResult r = RunCli({"analyze", "--position", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Split(r.out, '\n');
    EXPECT_EQ(lines[0], "2.01375879225215");
    EXPECT_EQ(Split(lines[2], '\t')[2], "1");
    EXPECT_EQ(Split(lines[3], '\t')[2], "0.52479487657547");
}

TEST(CliAnalyze, PeriodWhateverTheLocale) {
    const ChildResult r = RunCli({"analyze", "--position=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Split(Split(r.out, '\n')[2], '\t')[5], "0.990000009536743");
}

TEST(CliSweep, TransferCurveAsCsv) {
    const ChildResult r = RunCli({"sweep"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Split(r.out, '\n');
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "position,field,resistance");
    EXPECT_EQ(lines[1], "0,1,2.01375879225215");
    EXPECT_EQ(lines[2].rfind("1,0.990000009536743,", 0), 0u) << lines[2];
    EXPECT_EQ(lines[100].rfind("99,0.00999999977648258,", 0), 0u) << lines[100];
    EXPECT_EQ(lines[101], "100,0,2.01789220967");
}

// The window's Export table: the analysis's table as CSV, or as it prints it.
TEST(CliTable, IsTheAnalysisTableCommaOrTabSeparated) {
    const std::string analysis = RunCli({"analyze", "--position", "63"}).out;
    const std::string table = analysis.substr(analysis.find('\n') + 1);
    std::string csv = table;
    std::replace(csv.begin(), csv.end(), '\t', ',');
    EXPECT_EQ(RunCli({"table", "--position", "63"}).out, csv);
    EXPECT_EQ(RunCli({"table", "--position", "63", "--format", "tsv"}).out, table);
    EXPECT_EQ(Split(Split(csv, '\n')[1], ',')[2], "0.370000004768372");
    EXPECT_EQ(RunCli({"table", "--field", "0.37"}).out, csv);
    const ChildResult start = RunCli({"table"});
    EXPECT_EQ(start.out, RunCli({"table", "--position", "100"}).out);
}

TEST(CliInfo, HelpAndVersionSucceed) {
    const ChildResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("analyze"), std::string::npos);
    EXPECT_NE(help.out.find("sweep"), std::string::npos);
    const ChildResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("velmorin-cli ", 0), 0u);
}

TEST(CliInfo, CommandHelpNamesEachOptionsFormInWords) {
    const ChildResult help = RunCli({"picture", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--position P"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("a whole number from 0 to 100; default 100"), std::string::npos);
    EXPECT_NE(help.out.find("--output FILE.png"), std::string::npos);
    EXPECT_EQ(help.out.find("INT"), std::string::npos) << help.out;
}

struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* line;  // the whole message, or its start when it ends in "; usage: "
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class CliBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CliBadInput, OneLineNamingOptionAndValueNothingOnStdoutStatusTwo) {
    const ChildResult r = RunCli(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(OneLine(r.err));
    const std::string line = GetParam().line;
    if (line.ends_with("; usage: ")) {
        EXPECT_EQ(r.err.rfind(line + "velmorin-cli ", 0), 0u) << r.err;
    } else {
        EXPECT_EQ(r.err, line + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadInput,
    ::testing::Values(
        BadInput{"AboveRange",
                 {"analyze", "--position", "101"},
                 "velmorin-cli: --position '101' is outside 0 to 100"},
        BadInput{"BelowRange",
                 {"analyze", "--position", "-1"},
                 "velmorin-cli: --position '-1' is outside 0 to 100"},
        BadInput{"Huge",
                 {"analyze", "--position", "99999999999"},
                 "velmorin-cli: --position '99999999999' is outside 0 to 100"},
        BadInput{"Fraction",
                 {"analyze", "--position", "1.5"},
                 "velmorin-cli: --position '1.5' is not a whole number from 0 to 100"},
        BadInput{"Word",
                 {"picture", "--position=ten", "--output", "x.png"},
                 "velmorin-cli: --position 'ten' is not a whole number from 0 to 100"},
        BadInput{"MissingValue",
                 {"analyze", "--position"},
                 "velmorin-cli: --position needs a value: a whole number from 0 to 100"},
        BadInput{"GivenTwice",
                 {"analyze", "--position", "7", "--position=8"},
                 "velmorin-cli: --position is given 2 times ('7', '8'); give it once"},
        BadInput{"UnknownCommand",
                 {"frobnicate"},
                 "velmorin-cli: unknown command 'frobnicate'; usage: "},
        BadInput{"UnknownTopOption",
                 {"--frobnicate"},
                 "velmorin-cli: unknown option '--frobnicate'; usage: "},
        BadInput{"UnknownOption",
                 {"analyze", "--bogus=3"},
                 "velmorin-cli: unknown option '--bogus' for analyze; usage: "},
        BadInput{"OptionOfAnotherCommand",
                 {"sweep", "--position", "3"},
                 "velmorin-cli: unknown option '--position' for sweep; usage: "},
        BadInput{"FirstOfTwoStrayWords",
                 {"analyze", "7", "-p"},
                 "velmorin-cli: unexpected argument '7'; usage: "},
        BadInput{"TwoCommands",
                 {"analyze", "sweep"},
                 "velmorin-cli: unexpected argument 'sweep'; usage: "},
        BadInput{"NoCommand", {}, "velmorin-cli: no command given; usage: "},
        BadInput{"TableFormat",
                 {"table", "--format", "json"},
                 "velmorin-cli: --format 'json' is not one of csv or tsv"},
        BadInput{"VersionWithAWord",
                 {"--version", "junk"},
                 "velmorin-cli: unexpected argument 'junk'; usage: "},
        BadInput{"VersionWithACommand",
                 {"--version", "sweep"},
                 "velmorin-cli: --version stands alone; usage: "},
        BadInput{"PictureWithoutOutput",
                 {"picture"},
                 "velmorin-cli: picture needs --output FILE.png: a file name, or - for standard "
                 "output; usage: "},
        BadInput{"EmptyOutput",
                 {"picture", "--output", ""},
                 "velmorin-cli: --output '' is not a file name"},
        BadInput{"EmptyPalette",
                 {"picture", "--palette", "", "--output", "x.png"},
                 "velmorin-cli: --palette '' is not a file name"},
        // Control characters are shown escaped, never sent to the terminal.
        BadInput{"EscapeInAValue",
                 {"analyze", "--position", "\x1b]0;title\x07"},
                 "velmorin-cli: --position '\\x1b]0;title\\x07' is not a whole number from 0 to "
                 "100"},
        BadInput{"EscapeInAnOption",
                 {"analyze", "--\x1b[2J", "1"},
                 "velmorin-cli: unknown option '--\\x1b[2J' for analyze; usage: "},
        BadInput{"NotUtf8AndC1",
                 {"frobn\xff\xc2\x9b"},
                 "velmorin-cli: unknown command 'frobn\\xff\\xc2\\x9b'; usage: "},
        // A value is shown up to 60 characters, however long it is.
        BadInput{"LongValueIsCut",
                 {"analyze", "--position", std::string(100000, '9')},
                 "velmorin-cli: --position "
                 "'999999999999999999999999999999999999999999999999999999999999\u2026' is "
                 "outside 0 to 100"},
        BadInput{"MinusZeroOutsideTheRange",
                 {"analyze", "--rows", "-0"},
                 "velmorin-cli: --rows '-0' is outside 3 to 4096"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliBadInput, TextThatIsUtf8IsShownAsItIs) {
    const ChildResult r = RunCli({"analyze", "--position", "z\xc3\xa9ro"});
    EXPECT_EQ(r.err,
              "velmorin-cli: --position 'z\xc3\xa9ro' is not a whole number from 0 to 100\n");
}

// A failed write of standard output is a failure, whatever wrote it, named
// by its cause. (A study reads its designs from standard input here.)
class CliFullOutput : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliFullOutput, IsStatusOneWithOneLineNamingTheCause) {
    ChildOptions options;
    options.output_path = "/dev/full";
    options.input = "rows,points\n3,2\n";
    const ChildResult r = RunCli(GetParam(), options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err));
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with(": No space left on device\n")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliFullOutput,
    ::testing::Values(std::vector<std::string>{"sweep"}, std::vector<std::string>{"analyze"},
                      std::vector<std::string>{"table"},
                      std::vector<std::string>{"metrics", "--points", "3", "--sweeps", "4001"},
                      std::vector<std::string>{"study", "/dev/stdin"},
                      std::vector<std::string>{"study", "/dev/stdin", "--output", "/dev/stdout"},
                      std::vector<std::string>{"--help"},
                      std::vector<std::string>{"analyze", "--help"},
                      std::vector<std::string>{"--version"},
                      std::vector<std::string>{"picture", "--output", "-"},
                      std::vector<std::string>{"picture", "--output", "/dev/stdout"}),
    [](const auto& info) {
        std::string name;
        for (const std::string& word : info.param) {
            if (!name.empty()) name += '_';
            for (const char c : word) {
                if (std::isalnum(static_cast<unsigned char>(c))) name += c;
            }
            if (word == "-") name += "stdout";
            if (word == "/dev/stdin") name += "FromStdin";
        }
        return name;
    });

// ---------------------------------------------------------------- picture

struct Png {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    std::vector<png_color> palette;
    std::vector<std::vector<std::uint8_t>> rows;  // top row first
};

void NoMessage(png_structp /*png*/, png_const_charp /*message*/) {}

// libpng reports errors by longjmp: no local of this frame has a destructor
// or is read after the jump. False when the file is not a PNG.
bool DecodePng(std::FILE* file, Png& result) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, NoMessage, NoMessage);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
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
    return true;
}

// What is not a PNG reads as a picture of size 0.
Png ReadPng(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Png{};
    Png result;
    const bool decoded = DecodePng(file, result);
    std::fclose(file);
    return decoded ? result : Png{};
}

// Entry n is (n, 255 - n, 7, 99).
std::string RampPalette() {
    std::string bytes;
    for (int n = 0; n < 256; ++n)
        bytes += {char(n), char(255 - n), char(7), char(99)};
    return bytes;
}

TEST(CliPicture, WritesTheRunsPictureTopRowFirstWithTheShippedPalette) {
    ScratchDir dir;
    const auto out = dir.Path("field.png");
    const ChildResult r = RunCli({"picture", "--position", "50", "--output", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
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

TEST(CliPicture, BothEndsOfTheRangeArePositions) {
    ScratchDir dir;
    for (const char* position : {"0", "100"}) {
        const auto out = dir.Path(std::string(position) + ".png");
        const ChildResult r = RunCli({"picture", "--position", position, "--output", out.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadPng(out).width, 400u) << position;
    }
}

// A palette of `size` bytes from the ramp: whole entries keep their colours,
// the rest of the 256 are black, and a short file says so in one warning.
struct PaletteSize {
    const char* name;
    std::size_t size;
    const char* warning;  // empty: none
};

void PrintTo(const PaletteSize& c, std::ostream* os) {
    *os << c.name;
}

class CliPalette : public ::testing::TestWithParam<PaletteSize> {};

TEST_P(CliPalette, IsUsedAsTheWindowUsesItWithAWarningWhenShort) {
    const PaletteSize& c = GetParam();
    ScratchDir dir;
    const std::string pal = dir.File("p.pal", (RampPalette() + "extra").substr(0, c.size));
    const auto out = dir.Path("p.png");
    const ChildResult r = RunCli({"picture", "--palette", pal, "--output", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    if (*c.warning == '\0') {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.err, "velmorin-cli: warning: --palette '" + pal + "' " + c.warning + "\n");
    }
    const Png png = ReadPng(out);
    ASSERT_EQ(png.palette.size(), 256u);
    for (std::size_t n = 0; n < 256; ++n) {
        const auto byte = [&](std::size_t i) {
            return i < std::min<std::size_t>(c.size, 1024) ? RampPalette()[i] : char(0);
        };
        EXPECT_EQ(png.palette[n].red, static_cast<png_byte>(byte(4 * n))) << n;
        EXPECT_EQ(png.palette[n].green, static_cast<png_byte>(byte(4 * n + 1))) << n;
        EXPECT_EQ(png.palette[n].blue, static_cast<png_byte>(byte(4 * n + 2))) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CliPalette,
    ::testing::Values(
        PaletteSize{"Whole", 1024, ""}, PaletteSize{"Longer", 1029, ""},
        PaletteSize{"Empty", 0, "holds 0 whole entries of the 256 (0 bytes); the rest is black"},
        PaletteSize{"OneByte", 1,
                    "holds 0 whole entries of the 256 and the red of entry 0 (1 byte); the rest "
                    "is black"},
        PaletteSize{"OneEntry", 4, "holds 1 whole entry of the 256 (4 bytes); the rest is black"},
        PaletteSize{"AnEntryAndAHalf", 6,
                    "holds 1 whole entry of the 256 and the red and green of entry 1 (6 bytes); "
                    "the rest is black"},
        PaletteSize{"OneByteShort", 1023,
                    "holds 255 whole entries of the 256 and the red, green and blue of entry 255 "
                    "(1023 bytes); the rest is black"}),
    [](const auto& info) { return std::string(info.param.name); });

// A palette that is not a regular file is refused at once: nothing waits on a
// pipe, and no endless device or empty folder passes for a palette.
struct BadPalette {
    const char* name;
    // Makes what stands at the name and returns the name; may keep a
    // descriptor open in `keep` while the program runs.
    std::function<std::string(const ScratchDir&, int& keep)> make;
    const char* reason;
    std::optional<std::string> input = std::nullopt;
};

void PrintTo(const BadPalette& c, std::ostream* os) {
    *os << c.name;
}

class CliBadPalette : public ::testing::TestWithParam<BadPalette> {};

TEST_P(CliBadPalette, IsOneLineAndStatusTwoAtOnce) {
    ScratchDir dir;
    int keep = -1;
    const std::string pal = GetParam().make(dir, keep);
    const auto out = dir.Path("x.png");
    ChildOptions options;
    options.input = GetParam().input;
    const ChildResult r = RunCli({"picture", "--palette", pal, "--output", out.string()}, options);
    if (keep >= 0) ::close(keep);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmorin-cli: --palette '" + pal + "' " + GetParam().reason + "\n");
    EXPECT_FALSE(fs::exists(out));
}

std::string MakeFifo(const ScratchDir& d) {
    const std::string p = d.Path("p.pal").string();
    ::mkfifo(p.c_str(), 0600);
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CliBadPalette,
    ::testing::Values(
        BadPalette{"Missing", [](const ScratchDir& d, int&) { return d.Path("none.pal").string(); },
                   "cannot be opened: No such file or directory"},
        BadPalette{"Directory", [](const ScratchDir& d, int&) { return d.path().string(); },
                   "is a directory, not a regular file"},
        BadPalette{"NamedPipe", [](const ScratchDir& d, int&) { return MakeFifo(d); },
                   "is a named pipe, not a regular file"},
        BadPalette{"NamedPipeHeldOpen",
                   [](const ScratchDir& d, int& keep) {
                       const std::string p = MakeFifo(d);
                       keep = ::open(p.c_str(), O_RDWR);
                       return p;
                   },
                   "is a named pipe, not a regular file"},
        BadPalette{"StandardInputPipe",
                   [](const ScratchDir&, int&) { return std::string("/dev/stdin"); },
                   "is a named pipe, not a regular file", RampPalette()},
        BadPalette{"EndlessDevice",
                   [](const ScratchDir&, int&) { return std::string("/dev/zero"); },
                   "is a device, not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- --output

TEST(CliOutput, ExistingFileIsReplacedWholeAndKeepsItsMode) {
    ScratchDir dir;
    const std::string out = dir.File("again.png", "old contents");
    ::chmod(out.c_str(), 0640);
    ASSERT_EQ(RunCli({"picture", "--position", "0", "--output", out}).status, 0);
    EXPECT_EQ(ReadPng(out).width, 400u);
    struct stat status {};
    ::stat(out.c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(CliOutput, NewFileTakesItsModeFromTheUmask) {
    ScratchDir dir;
    for (const unsigned mask : {022u, 027u, 0u}) {
        const auto out = dir.Path("new" + std::to_string(mask) + ".png");
        ChildOptions options;
        options.umask = mask;
        ASSERT_EQ(RunCli({"picture", "--output", out.string()}, options).status, 0);
        struct stat status {};
        ::stat(out.c_str(), &status);
        EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask) << std::oct << mask;
    }
}

TEST(CliOutput, ASymbolicLinkIsWrittenThroughAndStays) {
    ScratchDir dir;
    fs::create_directory(dir.Path("real"));
    const std::string target = dir.File("real/picture.png", "old");
    fs::create_symlink("real/picture.png", dir.Path("link.png"));  // relative to its folder
    fs::create_symlink("link.png", dir.Path("chain.png"));
    fs::create_symlink("real/new.png", dir.Path("ahead.png"));  // to a file not made yet
    for (const char* name : {"chain.png", "ahead.png"}) {
        const ChildResult r = RunCli({"picture", "--output", dir.Path(name).string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir.Path(name))) << name;
    }
    EXPECT_TRUE(fs::is_symlink(dir.Path("link.png")));
    EXPECT_EQ(ReadPng(target).width, 400u);
    EXPECT_EQ(ReadPng(dir.Path("real/new.png")).width, 400u);
    // Nothing else was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path("real")), fs::directory_iterator()), 2);
}

TEST(CliOutput, TheLongestNameTheFileSystemTakesWorks) {
    ScratchDir dir;
    const auto out = dir.Path(std::string(251, 'n') + ".png");  // 255 bytes
    const ChildResult r = RunCli({"picture", "--output", out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng(out).width, 400u);
}

TEST(CliOutput, StandardOutputTakesThePngButNotOnATerminal) {
    ScratchDir dir;
    const auto file = dir.Path("file.png");
    ASSERT_EQ(RunCli({"picture", "--position", "7", "--output", file.string()}).status, 0);
    const ChildResult piped = RunCli({"picture", "--position", "7", "--output", "-"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadFile(file));

    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    ChildOptions options;
    options.output_path = ::ptsname(terminal);
    const ChildResult r = RunCli({"picture", "--output", "-"}, options);
    const ChildResult named = RunCli({"picture", "--output", "/dev/stdout"}, options);
    ::close(terminal);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "velmorin-cli: --output -: standard output is a terminal; redirect it to a file "
              "or a pipe\n");
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err,
              "velmorin-cli: --output '/dev/stdout': standard output is a terminal; redirect it "
              "to a file or a pipe\n");
}

// The forms a number or a word may take, each read as its plain form: the
// same output, byte for byte, and the same messages.
struct SameAs {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> plain;
};

void PrintTo(const SameAs& c, std::ostream* os) {
    *os << c.name;
}

class CliWords : public ::testing::TestWithParam<SameAs> {};

TEST_P(CliWords, AreReadAsTheirPlainForm) {
    ScratchDir dir;
    dir.File("-s.csv", "rows,points\n3,2\n4,2\n");
    ChildOptions options;
    options.working_directory = dir.path().string();
    const ChildResult given = RunCli(GetParam().args, options);
    const ChildResult plain = RunCli(GetParam().plain, options);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_FALSE(plain.out.empty());
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.err, plain.err);
    EXPECT_TRUE(given.out == plain.out) << "the outputs differ";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CliWords,
    ::testing::Values(
        SameAs{"PositionPlus", {"analyze", "--position", "+5"}, {"analyze", "--position", "5"}},
        SameAs{"PositionMinusZero", {"table", "--position", "-0"}, {"table", "--position", "0"}},
        SameAs{"RowsPlus", {"analyze", "--rows", "+5"}, {"analyze", "--rows", "5"}},
        SameAs{"FieldPlus", {"table", "--field", "+0.37"}, {"table", "--position", "63"}},
        SameAs{"FieldMinusZero", {"table", "--field", "-0"}, {"table", "--position", "100"}},
        SameAs{"FieldTooSmallForSingle",
               {"table", "--field", "1e-50"},
               {"table", "--position", "100"}},
        SameAs{"RateTooSmallForSingle",
               {"metrics", "--rate", "1e-46", "--points", "2", "--format", "csv"},
               {"metrics", "--rate", "0", "--points", "2", "--format", "csv"}},
        SameAs{"BiasMinusZero",
               {"metrics", "--bias", "-0", "--points", "2"},
               {"metrics", "--bias", "0", "--points", "2"}},
        SameAs{"JobsPlus", {"study", "./-s.csv", "--jobs", "+2"}, {"study", "./-s.csv"}},
        SameAs{"ShardPlus",
               {"study", "./-s.csv", "--shard", "+1/+2"},
               {"study", "./-s.csv", "--shard", "1/2"}},
        SameAs{"ShardMinusZero",
               {"study", "./-s.csv", "--shard", "-0/2"},
               {"study", "./-s.csv", "--shard", "0/2"}},
        SameAs{"FileAfterDoubleDash", {"study", "--", "-s.csv"}, {"study", "./-s.csv"}},
        SameAs{"OptionsThenDoubleDash",
               {"study", "--jobs", "1", "--", "-s.csv"},
               {"study", "./-s.csv", "--jobs", "1"}},
        SameAs{"PictureToDevStdout",
               {"picture", "--output", "/dev/stdout"},
               {"picture", "--output", "-"}},
        SameAs{"StudyToDevStdout",
               {"study", "./-s.csv", "--output", "/dev/stdout"},
               {"study", "./-s.csv"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What stands at the target and cannot take a picture is left as it was.
struct Refused {
    const char* name;
    // Makes the target and returns its name (empty: skip the case).
    std::function<std::string(const ScratchDir&)> make;
    const char* reason;
    std::function<bool(const std::string&)> untouched;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class CliRefusedOutput : public ::testing::TestWithParam<Refused> {};

TEST_P(CliRefusedOutput, IsStatusOneAndLeavesTheTargetAndNoTemporaryFile) {
    const Refused& c = GetParam();
    ScratchDir dir;
    const std::string target = c.make(dir);
    if (target.empty()) GTEST_SKIP() << "cannot make this kind of file here";
    const ChildResult r = RunCli({"picture", "--output", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string reason = c.reason;  // "{folder}": the target's folder
    if (const std::size_t at = reason.find("{folder}"); at != std::string::npos)
        reason.replace(at, 8, fs::path(target).parent_path().string());
    EXPECT_EQ(r.err, "velmorin-cli: --output '" + target + "' " + reason + "\n");
    EXPECT_TRUE(c.untouched(target));
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".velmorin-", 0), std::string::npos)
            << entry.path();
    }
}

bool IsFifo(const std::string& p) {
    return fs::is_fifo(p);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CliRefusedOutput,
    ::testing::Values(
        Refused{"NamedPipe", [](const ScratchDir& d) { return MakeFifo(d); },
                "is a named pipe, not a regular file", IsFifo},
        Refused{"Directory",
                [](const ScratchDir& d) {
                    fs::create_directory(d.Path("taken"));
                    return d.Path("taken").string();
                },
                "is a directory, not a regular file",
                [](const std::string& p) { return fs::is_empty(p); }},
        Refused{"LinkToANamedPipe",
                [](const ScratchDir& d) {
                    MakeFifo(d);
                    fs::create_symlink("p.pal", d.Path("link.png"));
                    return d.Path("link.png").string();
                },
                "is a named pipe, not a regular file",
                [](const std::string& p) { return fs::is_symlink(p) && fs::is_fifo(p); }},
        Refused{"Socket",
                [](const ScratchDir& d) {
                    const std::string p = d.Path("s.png").string();
                    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    p.copy(address.sun_path, sizeof address.sun_path - 1);
                    ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                    ::close(s);
                    return p;
                },
                "is a socket, not a regular file",
                [](const std::string& p) { return fs::is_socket(p); }},
        // A device node of our own (like /dev/null), where the system lets
        // us make one.
        Refused{"Device",
                [](const ScratchDir& d) -> std::string {
                    const std::string p = d.Path("null.png").string();
                    return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? p : "";
                },
                "is a device, not a regular file",
                [](const std::string& p) { return fs::is_character_file(p); }},
        Refused{"MissingFolder",
                [](const ScratchDir& d) { return d.Path("missing/x.png").string(); },
                "cannot be written: its folder '{folder}' does not exist",
                [](const std::string& p) { return !fs::exists(fs::path(p).parent_path()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Permissions are the ordinary user's; as root the program runs as one.
TEST(CliOutput, AFileOrFolderTheUserMayNotWriteIsLeftAsItWas) {
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string read_only = dir.File("read-only.png", "old");
    ::chmod(read_only.c_str(), 0444);
    fs::create_directory(dir.Path("locked"));
    ::chmod(dir.Path("locked").c_str(), 0555);
    ChildOptions options;
    options.as_ordinary_user = true;
    // A file the user may not write is named as the file; one in a folder the
    // user may not write, as the folder.
    const std::string locked = dir.Path("locked").string();
    for (const auto& [target, why] : {std::pair{read_only, std::string("Permission denied")},
                                      std::pair{locked + "/x.png", "its folder '" + locked +
                                                                       "' may not be written "
                                                                       "(Permission denied)"}}) {
        const ChildResult r =
            velmorin_test::RunChild({VELMORIN_CLI, "picture", "--output", target}, options);
        if (r.start_error.find("Permission denied") != std::string::npos) {
            GTEST_SKIP() << "the ordinary user cannot run " << VELMORIN_CLI;
        }
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.err,
                  "velmorin-cli: --output '" + target + "' cannot be written: " + why + "\n");
    }
    EXPECT_EQ(ReadFile(read_only), "old");
    EXPECT_TRUE(fs::is_empty(dir.Path("locked")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// ---------------------------------------------------------------- in process

struct FormCase {
    template <class T>
    FormCase(const char* name, velmorin::cli::ValueForm<T> form, const char* text,
             const char* problem)
        : name(name),
          reason([read = form.read](const std::string& t) { return read(t).Reason(); }),
          text(text),
          problem(problem) {}

    const char* name;
    std::function<std::string(const std::string&)> reason;  // the form's reason for a text
    const char* text;
    const char* problem;  // empty: valid
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ValueForms, NameWhatIsWrongWithAValue) {
    EXPECT_EQ(GetParam().reason(GetParam().text), GetParam().problem);
}

using velmorin::cli::DecimalNumber;
using velmorin::cli::OneOf;
using velmorin::cli::WholeNumber;

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueForms,
    ::testing::Values(
        FormCase{"WholeLow", WholeNumber(1, 9, "N"), "1", ""},
        FormCase{"WholeHigh", WholeNumber(1, 9, "N"), "9", ""},
        FormCase{"WholePlusSign", WholeNumber(1, 9, "N"), "+3", ""},
        FormCase{"WholeMinusZero", WholeNumber(0, 9, "N"), "-0", ""},
        FormCase{"DecimalPlusSign", DecimalNumber(0, 1, "X"), "+0.5", ""},
        FormCase{"DecimalTiny", DecimalNumber(0, 1, "X"), "1e-330", ""},
        FormCase{"DecimalNegativeTiny", DecimalNumber(0, 1, "X"), "-1e-330", ""},
        FormCase{"WholeSpace", WholeNumber(1, 9, "N"), " 3", "is not a whole number from 1 to 9"},
        FormCase{"WholeEmpty", WholeNumber(1, 9, "N"), "", "is not a whole number from 1 to 9"},
        FormCase{"WholeBeyondLongLong", WholeNumber(1, 9, "N"), "-99999999999999999999",
                 "is outside 1 to 9"},
        FormCase{"DecimalExponent", DecimalNumber(0, 1, "X"), "2.5e-1", ""},
        FormCase{"DecimalAboveRange", DecimalNumber(0, 1, "X"), "1.0001", "is outside 0 to 1"},
        FormCase{"DecimalInfinity", DecimalNumber(0, 1, "X"), "inf",
                 "is not a decimal number from 0 to 1"},
        FormCase{"DecimalNotANumber", DecimalNumber(0, 1, "X"), "nan",
                 "is not a decimal number from 0 to 1"},
        FormCase{"DecimalHexadecimal", DecimalNumber(0, 1, "X"), "0x1p-1",
                 "is not a decimal number from 0 to 1"},
        FormCase{"DecimalComma", DecimalNumber(0, 1, "X"), "0,5",
                 "is not a decimal number from 0 to 1"},
        FormCase{"OneOfExact", OneOf({"csv", "tsv", "json"}, "F"), "tsv", ""},
        FormCase{"OneOfCase", OneOf({"csv", "tsv", "json"}, "F"), "CSV",
                 "is not one of csv, tsv or json"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe is read up to the limit and no further: one whose writer goes on is
// refused as soon as it has sent more, without waiting for its end; one that
// ends within the limit is read whole.
// The file read into `text`, and "" or the reason it is refused.
std::string ReadStudyInto(const std::string& path, std::string& text, std::size_t limit) {
    const velmorin::Checked<std::string> read = velmorin::ReadStudyFile(path, limit);
    if (read.ok()) text = read.Value();
    return read.Reason();
}

TEST(StudyFile, APipeIsReadUpToTheLimitAndNoFurther) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    ASSERT_EQ(::write(ends[1], std::string(101, 'x').data(), 101), 101);
    std::string text = "kept";
    EXPECT_EQ(ReadStudyInto(path, text, 100),
              "is larger than 100 bytes, the most a study file may hold");
    EXPECT_EQ(text, "kept");
    ::close(ends[0]);
    ::close(ends[1]);

    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], std::string(100, 'y').data(), 100), 100);
    ::close(ends[1]);
    EXPECT_EQ(ReadStudyInto("/dev/fd/" + std::to_string(ends[0]), text, 100), "");
    EXPECT_EQ(text, std::string(100, 'y'));
    ::close(ends[0]);
}

// SIGINT, SIGTERM or SIGHUP while the new file is written: the process ends
// killed by the signal (the shell's 128 + its number), the target keeps its
// bytes and no new file is left; a signal the process ignores does not stop
// the write. The write runs in a forked copy of this process, as a program
// would, with the signal's default action, and the writer sends the signal
// itself, so it arrives while the new file is open.
struct StopCase {
    const char* name;
    int signal;
    bool ignored;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeFileStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(WholeFileStopped, LeavesTheTargetAsItWasAndNoNewFile) {
    const StopCase c = GetParam();
    ScratchDir dir;
    const std::string target = dir.File("kept.csv", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const std::string reason = velmorin::WriteWholeFile(target, [&c](std::FILE* file) {
                                       std::fputs("half of it", file);
                                       std::fflush(file);
                                       ::raise(c.signal);
                                       std::fputs(", and the rest", file);
                                       return true;
                                   }).Reason();
        ::_exit(reason.empty() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"kept.csv"});
    if (c.ignored) {
        EXPECT_EQ(velmorin_test::DescribeStatus(status), "exit status 0");
        EXPECT_EQ(ReadFile(target), "half of it, and the rest");
    } else {
        EXPECT_EQ(velmorin_test::DescribeStatus(status),
                  "killed by signal " + std::to_string(c.signal));
        EXPECT_EQ(ReadFile(target), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, WholeFileStopped,
                         ::testing::Values(StopCase{"Interrupt", SIGINT, false},
                                           StopCase{"Terminate", SIGTERM, false},
                                           StopCase{"HangUp", SIGHUP, false},
                                           StopCase{"HangUpIgnored", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeFile, AWriterThatFailsLeavesTheTargetAndNoNewFile) {
    ScratchDir dir;
    const std::string target = dir.File("kept.csv", "old");
    const std::string reason = velmorin::WriteWholeFile(target, [](std::FILE* file) {
                                   std::fputs("half of it", file);
                                   errno = ENOSPC;
                                   return false;
                               }).Reason();
    EXPECT_EQ(reason, "cannot be written: No space left on device");
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // Bytes are written as they are.
    EXPECT_EQ(velmorin::WriteWholeFile(target, std::string_view("a\0b", 3)).Reason(), "");
    EXPECT_EQ(ReadFile(target), std::string("a\0b", 3));
}

}  // namespace

// velmorin-cli's design options, metrics and study commands, run as a user
// runs them: a separate process, its stdout, stderr and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "design/metrics.h"
#include "study/study.h"
#include "study/study_merge.h"
#include "tests/child_process.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using velmorin_test::ChildOptions;
using velmorin_test::ChildResult;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class CliDesign : public ::testing::Test {
  protected:
    ChildResult Run(std::vector<std::string> args, ChildOptions options = {}) {
        args.insert(args.begin(), VELMORIN_CLI);
        options.set_environment.push_back("LC_ALL=C.UTF-8");
        ChildResult r = velmorin_test::RunChild(args, options);
        EXPECT_FALSE(r.timed_out) << "velmorin-cli did not end";
        EXPECT_EQ(r.start_error, "");
        return r;
    }

    velmorin_test::ScratchDir scratch_;
    const fs::path dir_ = scratch_.path();
};

class FieldAgainstPosition : public CliDesign,
                             public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(FieldAgainstPosition, GivesTheSameTableAndPicture) {
    const auto [field, position] = GetParam();
    const ChildResult by_field = Run({"analyze", "--field", field});
    const ChildResult by_position = Run({"analyze", "--position", std::to_string(position)});
    ASSERT_EQ(by_field.status, 0) << by_field.err;
    EXPECT_EQ(by_field.out, by_position.out);

    const fs::path a = dir_ / "field.png";
    const fs::path b = dir_ / "position.png";
    ASSERT_EQ(Run({"picture", "--field", field, "--output", a}).status, 0);
    ASSERT_EQ(Run({"picture", "--position", std::to_string(position), "--output", b}).status, 0);
    EXPECT_EQ(ReadFile(a), ReadFile(b));
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldAgainstPosition,
                         ::testing::Values(std::pair{"0.37", 63}, std::pair{"1", 0},
                                           std::pair{"0", 100}, std::pair{".01", 99},
                                           std::pair{"0.99", 1}, std::pair{"0.5", 50}));

TEST_F(CliDesign, AnalyzePrintsTheTableAtAnyGridSize) {
    const ChildResult r = Run({"analyze", "--rows", "4", "--cols", "5", "--field", "1", "--sweeps",
                               "1", "--rate", "0", "--amr", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One sweep without pull: cells beside the field row get a quarter of it.
    // Without amr every resistivity is 1: 5 in series, 4 rows in parallel.
    EXPECT_EQ(r.out,
              "1.25\n"
              "\t0\t1\t2\t3\t4\n"
              "0\t0\t1\t1\t1\t0\n"
              "1\t0\t0.25\t0.25\t0.25\t0\n"
              "2\t0\t0\t0\t0\t0\n"
              "3\t0\t0\t0\t0\t0\n");
}

struct BadCommand {
    const char* name;
    std::vector<std::string> args;  // "@text": a study file holding text
    const char* line;               // the whole message, or its start when it ends in "; usage: "
};

void PrintTo(const BadCommand& c, std::ostream* os) {
    *os << c.name;
}

class CliDesignBadInput : public CliDesign, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(CliDesignBadInput, OneLineOnStderrNothingOnStdoutStatusTwo) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg.starts_with("@")) {
            const fs::path file = dir_ / "study.csv";
            WriteFile(file, arg.substr(1));
            arg = file;
        }
    }
    const ChildResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::string line = GetParam().line;
    const std::string study = (dir_ / "study.csv").string();
    if (const std::size_t at = line.find("@"); at != std::string::npos) line.replace(at, 1, study);
    if (line.ends_with("; usage: ")) {
        EXPECT_EQ(r.err.rfind(line + "velmorin-cli ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
        EXPECT_EQ(r.err, line + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliDesignBadInput,
    ::testing::Values(
        BadCommand{"FieldAboveOne",
                   {"analyze", "--field", "1.5"},
                   "velmorin-cli: --field '1.5' is outside 0 to 1"},
        BadCommand{"FieldWord",
                   {"picture", "--field", "half", "--output", "x.png"},
                   "velmorin-cli: --field 'half' is not a decimal number"},
        BadCommand{"FieldEscaped",
                   {"analyze", "--field", "0.5\x1b[2J"},
                   "velmorin-cli: --field '0.5\\x1b[2J' is not a decimal number"},
        BadCommand{"FieldAndPosition",
                   {"analyze", "--field", "0.5", "--position", "50"},
                   "velmorin-cli: --field and --position both give the field; give one of them"},
        BadCommand{"RateAboveOne",
                   {"analyze", "--rate", "2"},
                   "velmorin-cli: --rate '2' is outside 0 to 1"},
        BadCommand{"EvenSweeps",
                   {"metrics", "--sweeps", "400"},
                   "velmorin-cli: --sweeps '400' is not odd"},
        BadCommand{"TooFewRows",
                   {"analyze", "--rows", "2"},
                   "velmorin-cli: --rows '2' is outside 3 to 4096"},
        BadCommand{"TooManyCols",
                   {"metrics", "--cols", "4097"},
                   "velmorin-cli: --cols '4097' is outside 3 to 4096"},
        BadCommand{
            "BaseZero", {"metrics", "--base", "0"}, "velmorin-cli: --base '0' is not above 0"},
        BadCommand{"NegativeResistivity",
                   {"analyze", "--amr", "-1"},
                   "velmorin-cli: --base and --amr: base + amr is 1 + -1, not above 0"},
        BadCommand{"PictureOtherSize",
                   {"picture", "--cols", "33", "--output", "x.png"},
                   "velmorin-cli: --cols '33' is not 32: the picture is drawn for 16 x 32 grids "
                   "only"},
        BadCommand{"PictureOtherRows",
                   {"picture", "--rows", "+017", "--cols", "40", "--output", "x.png"},
                   "velmorin-cli: --rows '+017' is not 16: the picture is drawn for 16 x 32 grids "
                   "only"},
        // The text as given, not the single it rounds to (2147483648).
        BadCommand{"PictureBias",
                   {"picture", "--bias", "2147483647", "--output", "x.png"},
                   "velmorin-cli: --bias '2147483647' is outside 0 to 1: the picture is drawn for "
                   "angles from 0 to 1"},
        BadCommand{"PointsOnAnalyze",
                   {"analyze", "--points", "5"},
                   "velmorin-cli: unknown option '--points' for analyze; usage: "},
        BadCommand{"OnePoint",
                   {"metrics", "--points", "1"},
                   "velmorin-cli: --points '1' is outside 2 to 10001"},
        BadCommand{"FieldOnMetrics",
                   {"metrics", "--field", "0.5"},
                   "velmorin-cli: unknown option '--field' for metrics; usage: "},
        BadCommand{"Format",
                   {"metrics", "--format", "xml"},
                   "velmorin-cli: --format 'xml' is not one of json or csv"},
        BadCommand{"StudyWithoutFile",
                   {"study"},
                   "velmorin-cli: study needs FILE.csv: a file name, or --merge PART.csv...; "
                   "usage: "},
        BadCommand{"MergeWithAStudyFile",
                   {"study", "@rows\n5\n", "--merge", "part-0.csv"},
                   "velmorin-cli: --merge takes the parts alone, not FILE.csv '@'; usage: "},
        BadCommand{"MergeWithShard",
                   {"study", "--merge", "part-0.csv", "--shard", "0/2"},
                   "velmorin-cli: --shard does not go with --merge; usage: "},
        BadCommand{"MergeWithoutParts",
                   {"study", "--merge"},
                   "velmorin-cli: --merge needs a value: a file name"},
        BadCommand{"MergeAMissingPart",
                   {"study", "--merge", "/nonexistent/part-1.csv"},
                   "velmorin-cli: --merge '/nonexistent/part-1.csv' cannot be opened: No such "
                   "file or directory"},
        BadCommand{"StudyTwoFiles",
                   {"study", "a.csv", "b.csv"},
                   "velmorin-cli: unexpected argument 'b.csv'; usage: "},
        BadCommand{
            "StudyMissingFile",
            {"study", "/nonexistent/velmorin.csv"},
            "velmorin-cli: FILE.csv '/nonexistent/velmorin.csv' cannot be read: No such file "
            "or directory"},
        BadCommand{"StudyBadLine",
                   {"study", "@rate,rows\n0.1,5\n0.2,five\n"},
                   "velmorin-cli: @: line 3, column 2 (rows): 'five' is not a whole number"},
        BadCommand{"StudyLongLine",
                   {"study", "@rate,rows\n0.1,5" + std::string(5000, ' ') + "\n"},
                   "velmorin-cli: @: line 2, column 2 (rows): the line is longer than 4096 bytes, "
                   "the most a line may hold"},
        BadCommand{"StudyLongFieldIsCut",
                   {"study", "@bias\n" + std::string(4000, '5') + "x\n"},
                   "velmorin-cli: @: line 2, column 1 (bias): "
                   "'555555555555555555555555555555555555555555555555555555555555\u2026' is not a "
                   "decimal number"},
        BadCommand{"StudyDoubledByteOrderMark",
                   {"study",
                    "@\xef\xbb\xbf\xef\xbb\xbf"
                    "bias\n1\n"},
                   "velmorin-cli: @: line 1, column 1: '\\xef\\xbb\\xbf"
                   "bias' is not a run "
                   "parameter (bias, rate, sweeps, rows, cols, base, amr, track-width, "
                   "stripe-height, thickness, decay-length, bias-angle, max-angle, resistivity, "
                   "amr-ratio, cell, current-angle, stripe-angle, stripe-pitch, stripe-width, "
                   "stripe-ratio, ms, exchange, anisotropy, easy-axis, damping, field-angle, "
                   "field-decay, bias-field, hard-bias, hard-bias-length, hard-bias-gap, from, to, "
                   "branches, window, resistance, points) nor one of the bridge (supply, mismatch, "
                   "temperature, hooge, carriers, tcr, amr-tc, curie)"},
        // Nothing but a regular file or a pipe is read, and what is not is
        // refused at once: an endless device does not fill the memory.
        BadCommand{"StudyEndlessDevice",
                   {"study", "/dev/zero"},
                   "velmorin-cli: FILE.csv '/dev/zero' is a device, not a regular file or a pipe"},
        BadCommand{"StudyFolder",
                   {"study", "/"},
                   "velmorin-cli: FILE.csv '/' is a directory, not a regular file or a pipe"},
        BadCommand{"StudyUnknownColumn",
                   {"study", "@rate,field\n"},
                   "velmorin-cli: @: line 1, column 2: 'field' is not a run parameter (bias, rate, "
                   "sweeps, rows, cols, base, amr, track-width, stripe-height, thickness, "
                   "decay-length, bias-angle, max-angle, resistivity, amr-ratio, cell, "
                   "current-angle, stripe-angle, stripe-pitch, stripe-width, stripe-ratio, ms, "
                   "exchange, anisotropy, easy-axis, damping, field-angle, field-decay, "
                   "bias-field, hard-bias, hard-bias-length, hard-bias-gap, from, to, branches, "
                   "window, resistance, points) nor one of the bridge (supply, mismatch, "
                   "temperature, hooge, carriers, tcr, amr-tc, curie)"},
        BadCommand{"StudyShard",
                   {"study", "@rows\n5\n", "--shard", "3/3"},
                   "velmorin-cli: --shard '3/3' has K = 3, not below N = 3"},
        BadCommand{"StudyShardBeyondTheLimit",
                   {"study", "@rows\n5\n", "--shard", "0/99999999999"},
                   "velmorin-cli: --shard '0/99999999999' has N above the limit of 2147483647"},
        BadCommand{"StudyJobs",
                   {"study", "@rows\n5\n", "--jobs", "0"},
                   "velmorin-cli: --jobs '0' is outside 1 to 1024"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliDesign, MetricsPrintJsonOrCsvAndWarnWhenNotSettled) {
    const ChildResult json = Run({"metrics", "--points", "3"});
    ASSERT_EQ(json.status, 0) << json.err;
    const velmorin::DesignCase design{velmorin::Design{}, 3};
    const velmorin::Metrics figures = velmorin::DesignMetrics(design);
    EXPECT_EQ(json.out, velmorin::MetricsJson(design, figures));
    for (const std::string_view key : velmorin::MetricsColumns()) {
        std::string quoted(1, '"');
        quoted.append(key).append("\": ");
        EXPECT_NE(json.out.find(quoted), std::string::npos) << key;
    }
    // The window's 401 sweeps leave changes near 2e-6.
    EXPECT_EQ(json.err,
              "velmorin-cli: warning: not settled in 401 sweeps: the last sweep changed a cell "
              "by 1.9669532775878906e-06 (more than 1e-06)\n");

    const ChildResult csv =
        Run({"metrics", "--points", "3", "--sweeps", "4001", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    velmorin::DesignCase settled = design;
    settled.design.sweeps = 4001;
    EXPECT_EQ(csv.out, velmorin::MetricsCsvHeader() + "\n" + velmorin::ParameterCsvCells(settled) +
                           "," + velmorin::FigureCsvCells(velmorin::DesignMetrics(settled)) + "\n");
}

std::string SmallStudyText() {
    std::string text = "rows,cols,sweeps,bias,points\n";
    for (int i = 0; i < 15; ++i) {
        text += std::to_string(3 + i % 4) + "," + std::to_string(3 + (i * 5) % 7) + "," +
                std::to_string(1 + 4 * (i % 5)) + "," + std::to_string(i % 3) + ".5," +
                std::to_string(2 + i % 4) + "\n";
    }
    return text;
}

TEST_F(CliDesign, StudyRowsAreTheSameForAnyJobsAndShards) {
    const fs::path file = dir_ / "study.csv";
    WriteFile(file, SmallStudyText());
    const ChildResult one = Run({"study", file, "--jobs", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");  // no progress when stderr is not a terminal
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 16);
    EXPECT_EQ(one.out.substr(0, one.out.find('\n') + 1),
              ("design," + velmorin::MetricsCsvHeader() + ",error\n"));
    for (const char* jobs : {"2", "5"})
        EXPECT_EQ(Run({"study", file, "--jobs", jobs}).out, one.out) << jobs;
    EXPECT_EQ(Run({"study", file}).out, one.out);

    // Three shards to files, each first naming its shard and study file,
    // then the header and its rows; merged in any order, the whole study.
    std::vector<std::string> parts;
    for (int k = 0; k < 3; ++k) {
        const fs::path part = dir_ / ("part" + std::to_string(k) + ".csv");
        const ChildResult r =
            Run({"study", file, "--shard", std::to_string(k) + "/3", "--output", part});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        std::istringstream lines(ReadFile(part));
        std::string line;
        std::getline(lines, line);
        const auto origin = velmorin::ParseShardLine(line);
        ASSERT_TRUE(origin) << line;
        EXPECT_EQ(origin->program, "velmorin-cli " VELMORIN_VERSION);
        EXPECT_EQ(origin->shard.index, k);
        EXPECT_EQ(origin->shard.count, 3);
        EXPECT_EQ(origin->designs, 15u);
        EXPECT_EQ(origin->digest, velmorin::StudyDigest(SmallStudyText()));
        std::getline(lines, line);
        EXPECT_EQ(line + "\n", ("design," + velmorin::MetricsCsvHeader() + ",error\n"));
        parts.insert(parts.begin(), part);
    }
    std::vector<std::string> merge = {"study", "--merge"};
    merge.insert(merge.end(), parts.begin(), parts.end());
    const ChildResult merged = Run(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out, one.out);
}

// A merge that is refused writes nothing: the target keeps what it held.
TEST_F(CliDesign, StudyMergeRefusedLeavesTheOutputAsItWas) {
    const fs::path file = dir_ / "study.csv";
    WriteFile(file, SmallStudyText());
    for (const char* shard : {"0/2", "1/2"}) {
        const std::string part = (dir_ / ("part-" + std::string(1, shard[0]) + ".csv")).string();
        ASSERT_EQ(Run({"study", file, "--shard", shard, "--output", part}).status, 0);
    }
    const fs::path output = dir_ / "merged.csv";
    WriteFile(output, "kept\n");
    const std::string part0 = dir_ / "part-0.csv";
    for (const auto& [parts, line] :
         {std::pair{std::vector<std::string>{part0},
                    std::string("velmorin-cli: shard 1/2 is missing: the parts given hold 1 of "
                                "the 2 shards\n")},
          std::pair{std::vector<std::string>{part0, part0},
                    "velmorin-cli: " + part0 + ": shard 0/2 again, as in " + part0 + "\n"},
          std::pair{std::vector<std::string>{part0, file},
                    "velmorin-cli: " + file.string() +
                        ": is not a shard of a study: its first line is not the line "
                        "velmorin-cli study --shard writes\n"}}) {
        std::vector<std::string> args = {"study", "--output", output, "--merge"};
        args.insert(args.end(), parts.begin(), parts.end());
        const ChildResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, line);
        EXPECT_EQ(ReadFile(output), "kept\n");
    }
    const ChildResult whole =
        Run({"study", "--merge", part0, dir_ / "part-1.csv", "--output", output});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(ReadFile(output), Run({"study", file}).out);
}

// A study expected to take under 2 s shows no progress, even on a terminal
// (tests/cli_long_run_test.cpp has the longer ones).
TEST_F(CliDesign, AQuickStudyShowsNoProgressOnATerminal) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string name = ::ptsname(terminal);
    const fs::path file = dir_ / "study.csv";
    WriteFile(file, SmallStudyText());
    ChildOptions on_terminal;
    on_terminal.error_path = name;
    const ChildResult r = Run({"study", file, "--jobs", "2"}, on_terminal);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 16);
    EXPECT_EQ(r.out, Run({"study", file, "--jobs", "2"}).out);
    // Nothing arrived: the terminal's other side is closed, with nothing to
    // read.
    char shown[64];
    const ssize_t n = ::read(terminal, shown, sizeof shown);
    ::close(terminal);
    EXPECT_LE(n, 0) << std::string(shown, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
}

TEST_F(CliDesign, StudyOutputFileAppearsWholeOrNotAtAll) {
    const fs::path file = dir_ / "study.csv";
    WriteFile(file, SmallStudyText());
    const fs::path target = dir_ / "rows.csv";
    const ChildResult written = Run({"study", file, "--output", target});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(ReadFile(target), Run({"study", file}).out);

    // A folder in the way is named before any design runs (these would run
    // for minutes).
    fs::create_directories(dir_ / "taken");
    const fs::path long_study = dir_ / "long.csv";
    WriteFile(long_study, "sweeps\n2000001\n");
    const ChildResult blocked = Run({"study", long_study, "--output", dir_ / "taken"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.out, "");
    EXPECT_EQ(blocked.err.rfind("velmorin-cli: --output '" + (dir_ / "taken").string() + "' ", 0),
              0u)
        << blocked.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"long.csv", "rows.csv", "study.csv", "taken"}));
}

// A run that finds no memory is no fault of its design: it stops the
// study with one line naming the design and status 1, nothing is written,
// and so it is for any number of jobs. (Design 0 needs more than the 100 MiB
// the study may take; AddressSanitizer alone needs far more than that.)
TEST_F(CliDesign, AStudyShortOfMemoryStopsAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit a limit of the address space";
#endif
    std::string text = "rows,cols,sweeps,points\n4096,4096,1,2\n";
    for (int i = 0; i < 15; ++i)
        text += "3,3,1,2\n";
    const fs::path file = dir_ / "study.csv";
    WriteFile(file, text);
    const fs::path target = dir_ / "rows.csv";
    WriteFile(target, "old rows\n");
    for (const char* jobs : {"1", "16"}) {
        ChildOptions options;
        options.address_space = std::size_t{100} << 20;
        const ChildResult r = Run({"study", file, "--jobs", jobs, "--output", target}, options);
        EXPECT_EQ(r.status, 1) << jobs;
        EXPECT_EQ(r.err,
                  "velmorin-cli: the study stopped at design 0: out of memory; nothing was "
                  "written\n")
            << jobs;
        EXPECT_EQ(ReadFile(target), "old rows\n");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"rows.csv", "study.csv"}));
}

// A study file is read up to 64 MiB: a larger file is refused by its size,
// a pipe as soon as it has sent more.
TEST_F(CliDesign, AStudyFileLargerThanTheLimitIsRefused) {
    const std::string reason =
        "is larger than 64 MiB (67108864 bytes), the most a study file may hold\n";
    const fs::path big = dir_ / "big.csv";
    WriteFile(big, "rows\n5\n");
    fs::resize_file(big, (std::uintmax_t{64} << 20) + 1);  // sparse: no disk space taken
    const ChildResult file = Run({"study", big});
    EXPECT_EQ(file.status, 2);
    EXPECT_EQ(file.err, "velmorin-cli: FILE.csv '" + big.string() + "' " + reason);

    ChildOptions piped;
    piped.input = std::string((std::size_t{64} << 20) + 1, '\n');
    const ChildResult pipe = Run({"study", "/dev/stdin"}, piped);
    EXPECT_EQ(pipe.status, 2);
    EXPECT_EQ(pipe.err, "velmorin-cli: FILE.csv '/dev/stdin' " + reason);
}

// A named pipe is read once a writer has come, to its end.
TEST_F(CliDesign, AStudyFileMayBeANamedPipeWhoseWriterComesLater) {
    const fs::path fifo = dir_ / "designs.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path rows = dir_ / "rows.csv";
    velmorin_test::ChildProcess study;
    ChildOptions options;
    options.log_path = (dir_ / "log").string();
    ASSERT_EQ(study.Start({VELMORIN_CLI, "study", fifo, "--output", rows}, options), "");
    // Opening the pipe to write waits until the study has opened it to read.
    std::ofstream(fifo) << "rows,points\n3,2\n4,2\n";
    ASSERT_TRUE(study.WaitEnd(std::chrono::seconds(30)));
    EXPECT_EQ(velmorin_test::DescribeStatus(study.WaitStatus()), "exit status 0")
        << ReadFile(options.log_path);
    const std::string written = ReadFile(rows);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
}

// SIGINT, SIGTERM or SIGHUP while a study works: it ends killed by the
// signal (the shell shows 128 + its number), its output file keeps its old
// bytes, and nothing new is left beside it. The designs run before the
// output is opened; the signal comes once the study's threads run.
class CliStudyStopped : public CliDesign, public ::testing::WithParamInterface<int> {};

TEST_P(CliStudyStopped, LeavesTheOldOutputAndNoNewFile) {
    const fs::path file = dir_ / "study.csv";
    WriteFile(file, "sweeps\n2000001\n2000001\n2000001\n");  // minutes of work each
    const fs::path target = dir_ / "rows.csv";
    WriteFile(target, "old rows\n");
    velmorin_test::ChildProcess study;
    ASSERT_EQ(study.Start({VELMORIN_CLI, "study", file, "--jobs", "2", "--output", target}, {}),
              "");
    const fs::path tasks = fs::path("/proc") / std::to_string(study.Id()) / "task";
    const auto threads = [&tasks] {
        std::error_code ignored;
        return std::distance(fs::directory_iterator(tasks, ignored), fs::directory_iterator());
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (threads() < 3 && study.Running() && std::chrono::steady_clock::now() < deadline)
        ::usleep(5000);
    ASSERT_TRUE(study.Running()) << velmorin_test::DescribeStatus(study.WaitStatus());
    ASSERT_GE(threads(), 3) << "the study's threads did not start";
    ASSERT_EQ(::kill(study.Id(), GetParam()), 0);
    ASSERT_TRUE(study.WaitEnd(std::chrono::seconds(30)));
    EXPECT_EQ(velmorin_test::DescribeStatus(study.WaitStatus()),
              "killed by signal " + std::to_string(GetParam()));
    EXPECT_EQ(ReadFile(target), "old rows\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"rows.csv", "study.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStudyStopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT    ? "Interrupt"
                                                : info.param == SIGTERM ? "Terminate"
                                                                        : "HangUp");
                         });

}  // namespace

// velmorin-cli's design options, metrics and study subcommands, run as a user
// runs them: a separate process with its arguments passed as they are (no
// shell), its stdout, stderr and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/metrics.h"
#include "app/core/study.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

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
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmorin_cli_design_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs velmorin-cli with `args`; stderr goes to `stderr_path` when given
    // (a terminal, say), else it is captured.
    Result Run(std::vector<std::string> args, const std::string& stderr_path = {}) {
        const fs::path out = dir_ / "stdout";
        const fs::path err = stderr_path.empty() ? dir_ / "stderr" : fs::path(stderr_path);
        args.insert(args.begin(), VELMORIN_CLI);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Result result;
        pid_t pid = 0;
        if (posix_spawn(&pid, VELMORIN_CLI, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = ReadFile(out);
        if (stderr_path.empty()) result.err = ReadFile(err);
        return result;
    }

    fs::path dir_;
};

class FieldAgainstPosition : public CliDesign,
                             public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(FieldAgainstPosition, GivesTheSameTableAndPicture) {
    const auto [field, position] = GetParam();
    const Result by_field = Run({"analyze", "--field", field});
    const Result by_position = Run({"analyze", "--position", std::to_string(position)});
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
    const Result r = Run({"analyze", "--rows", "4", "--cols", "5", "--field", "1", "--sweeps", "1",
                          "--rate", "0", "--amr", "0"});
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
    std::vector<std::string> args;
    const char* says;
};

class CliDesignBadInput : public CliDesign, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(CliDesignBadInput, OneLineOnStderrNothingOnStdoutStatusTwo) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg.starts_with("@")) {  // a study file of that text
            const fs::path file = dir_ / "study.csv";
            WriteFile(file, arg.substr(1));
            arg = file;
        }
    }
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: velmorin-cli"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliDesignBadInput,
    ::testing::Values(
        BadCommand{"FieldAboveOne", {"analyze", "--field", "1.5"}, "1.5 is outside 0 to 1"},
        BadCommand{"FieldWord",
                   {"picture", "--field", "half", "--output", "x.png"},
                   "'half' is not a decimal"},
        BadCommand{
            "FieldAndPosition", {"analyze", "--field", "0.5", "--position", "50"}, "excludes"},
        BadCommand{"RateAboveOne", {"analyze", "--rate", "2"}, "--rate: 2 is outside 0 to 1"},
        BadCommand{"EvenSweeps", {"metrics", "--sweeps", "400"}, "--sweeps: 400 is not odd"},
        BadCommand{"TooFewRows", {"analyze", "--rows", "2"}, "--rows: 2 is outside 3 to 4096"},
        BadCommand{"TooManyCols", {"metrics", "--cols", "4097"}, "4097 is outside 3 to 4096"},
        BadCommand{"BaseZero", {"metrics", "--base", "0"}, "--base: 0 is not above 0"},
        BadCommand{
            "NegativeResistivity", {"analyze", "--amr", "-1"}, "base + amr is 1 + -1, not above 0"},
        BadCommand{"PictureOtherSize",
                   {"picture", "--cols", "33", "--output", "x.png"},
                   "16 x 32 grids only, not 16 x 33"},
        BadCommand{"PictureBias",
                   {"picture", "--bias", "2", "--output", "x.png"},
                   "for a bias from 0 to 1, not 2"},
        BadCommand{"PointsOnAnalyze", {"analyze", "--points", "5"}, "--points"},
        BadCommand{"OnePoint", {"metrics", "--points", "1"}, "1 is outside 2 to 10001"},
        BadCommand{"FieldOnMetrics", {"metrics", "--field", "0.5"}, "--field"},
        BadCommand{"Format", {"metrics", "--format", "xml"}, "xml"},
        BadCommand{"StudyWithoutFile", {"study"}, "FILE.csv"},
        BadCommand{"StudyMissingFile",
                   {"study", "/nonexistent/velmorin.csv"},
                   "cannot open '/nonexistent/velmorin.csv'"},
        BadCommand{"StudyBadLine",
                   {"study", "@rate,rows\n0.1,5\n0.2,five\n"},
                   "study.csv: line 3, column 2 (rows): 'five' is not a whole number"},
        BadCommand{"StudyUnknownColumn",
                   {"study", "@rate,field\n"},
                   "line 1, column 2: 'field' is not a run parameter"},
        BadCommand{"StudyShard",
                   {"study", "@rows\n5\n", "--shard", "3/3"},
                   "--shard: K is 3; it must be below N (3)"},
        BadCommand{"StudyJobs", {"study", "@rows\n5\n", "--jobs", "0"}, "--jobs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliDesign, MetricsPrintJsonOrCsvAndWarnWhenNotSettled) {
    const Result json = Run({"metrics", "--points", "3"});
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

    const Result csv = Run({"metrics", "--points", "3", "--sweeps", "4001", "--format", "csv"});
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
    const Result one = Run({"study", file, "--jobs", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");  // no progress when stderr is not a terminal
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 16);
    EXPECT_EQ(one.out.substr(0, one.out.find('\n') + 1), velmorin::StudyCsvHeader());
    for (const char* jobs : {"2", "5"})
        EXPECT_EQ(Run({"study", file, "--jobs", jobs}).out, one.out) << jobs;
    EXPECT_EQ(Run({"study", file}).out, one.out);

    // Three shards to files, merged: header once, rows sorted by design.
    std::vector<std::pair<int, std::string>> rows;
    for (int k = 0; k < 3; ++k) {
        const fs::path part = dir_ / ("part" + std::to_string(k) + ".csv");
        const Result r =
            Run({"study", file, "--shard", std::to_string(k) + "/3", "--output", part});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        std::istringstream lines(ReadFile(part));
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line + "\n", velmorin::StudyCsvHeader());
        while (std::getline(lines, line))
            rows.emplace_back(std::stoi(line), line + "\n");
    }
    std::sort(rows.begin(), rows.end());
    std::string merged = velmorin::StudyCsvHeader();
    for (const auto& [design, row] : rows)
        merged += row;
    EXPECT_EQ(merged, one.out);
}

TEST_F(CliDesign, StudyShowsProgressOnATerminalOnly) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string name = ::ptsname(terminal);
    const fs::path file = dir_ / "study.csv";
    WriteFile(file, SmallStudyText());
    const Result r = Run({"study", file, "--jobs", "2"}, name);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 16);
    std::string shown(4096, '\0');
    const ssize_t n = ::read(terminal, shown.data(), shown.size());
    ::close(terminal);
    ASSERT_GT(n, 0);
    shown.resize(static_cast<std::size_t>(n));
    EXPECT_NE(shown.find("15/15 designs"), std::string::npos) << shown;
}

TEST_F(CliDesign, StudyOutputFileAppearsWholeOrNotAtAll) {
    const fs::path file = dir_ / "study.csv";
    WriteFile(file, SmallStudyText());
    const fs::path target = dir_ / "rows.csv";
    const Result written = Run({"study", file, "--output", target});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(ReadFile(target), Run({"study", file}).out);

    fs::create_directories(dir_ / "taken");  // a directory in the way
    const Result blocked = Run({"study", file, "--output", dir_ / "taken"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("cannot write"), std::string::npos) << blocked.err;
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("taken."), std::string::npos)
            << entry.path();  // no temporary left behind

    // A device is written in place, never replaced by a renamed file.
    const Result full = Run({"study", file, "--output", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write '/dev/full'"), std::string::npos) << full.err;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(Run({"study", file, "--output", "/dev/null"}).status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A link keeps pointing at the file it names, which gets the rows.
    const fs::path real = dir_ / "real.csv";
    WriteFile(real, "old");
    fs::create_symlink(real, dir_ / "link.csv");
    ASSERT_EQ(Run({"study", file, "--output", dir_ / "link.csv"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
    EXPECT_EQ(ReadFile(real), ReadFile(target));
}

}  // namespace

// velmorin-cli run as a user runs it: a separate process, its stdout, stderr
// and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
                      BadInput{"NoSubcommand", "", "subcommand"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliOutput, FailedWriteIsAnErrorNotASuccess) {
    const Result r = RunCli("sweep", "> /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

}  // namespace

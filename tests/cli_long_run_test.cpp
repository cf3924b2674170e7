// velmorin-cli's long runs: progress on a terminal, nothing elsewhere, and
// Ctrl+C stopping a run between its steps with nothing written.
//
// Standard error goes to a pseudo-terminal of the test's own, read from its
// master side while the program runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "design/work_estimate.h"
#include "exact/design.h"
#include "support/number_text.h"
#include "tests/child_process.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using velmorin_test::ChildOptions;
using velmorin_test::ChildResult;
using velmorin_test::ScratchDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kErase = "\r\x1b[K";

// A pseudo-terminal: the program writes to its name, the test reads what
// the terminal received. The test keeps the terminal side open too, so a
// read never fails for want of a writer.
class Terminal {
  public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Terminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return slave_ >= 0; }
    const std::string& Name() const { return name_; }

    // Reads what has arrived, waiting up to `wait` for the first of it.
    const std::string& Read(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
        pollfd p{master_, POLLIN, 0};
        int timeout = static_cast<int>(wait.count());
        while (::poll(&p, 1, timeout) > 0 && (p.revents & POLLIN) != 0) {
            char bytes[4096];
            const ssize_t n = ::read(master_, bytes, sizeof bytes);
            if (n <= 0) break;
            shown_.append(bytes, static_cast<std::size_t>(n));
            timeout = 0;
        }
        return shown_;
    }

    // Reads until `text` has arrived, for up to `limit`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        const Clock::time_point end = Clock::now() + limit;
        while (Read(std::chrono::milliseconds(50)).find(text) == std::string::npos) {
            if (Clock::now() >= end) return false;
        }
        return true;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::string shown_;
};

std::vector<std::string> Command(std::vector<std::string> words) {
    words.insert(words.begin(), VELMORIN_CLI);
    return words;
}

ChildResult RunCli(const std::vector<std::string>& words, ChildOptions options = {}) {
    options.set_environment.push_back("LC_ALL=C.UTF-8");
    options.timeout = std::chrono::seconds(100);
    ChildResult r = velmorin_test::RunChild(Command(words), options);
    EXPECT_FALSE(r.timed_out) << "velmorin-cli did not end";
    EXPECT_EQ(r.start_error, "");
    return r;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A command's words; "{dir}" stands for a scratch folder, which holds the
// study file "long.csv" (one 4096 x 4096 design) and the "kept.csv" a
// study's output replaces.
struct LongCase {
    const char* name;
    std::vector<std::string> words;
};

void PrintTo(const LongCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> InFolder(std::vector<std::string> words, const fs::path& dir) {
    for (std::string& word : words) {
        if (const auto at = word.find("{dir}"); at != std::string::npos)
            word.replace(at, 5, dir.string());
    }
    return words;
}

// ---------------------------------------------------------------- help

velmorin::Design Grid(int rows, int cols, int sweeps = velmorin::kSweeps) {
    velmorin::Design design;
    design.rows = rows;
    design.cols = cols;
    design.sweeps = sweeps;
    return design;
}

std::string About(const velmorin::Work& work) {
    return "about " + velmorin::AboutText(work.Seconds());
}

// Each command's help ends in what its runs cost, from the estimate the
// progress line starts from, and in what Ctrl+C does; the help of the
// program as a whole is as it was.
struct HelpCase {
    const char* command;
    std::string cost;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.command;
}

class CliHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CliHelp, SaysWhatRunsCostAndWhatCtrlCDoes) {
    const ChildResult help = RunCli({GetParam().command, "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    std::string text = help.out;
    for (char& c : text) {
        if (c == '\n') c = ' ';  // the paragraphs are wrapped
    }
    EXPECT_NE(text.find(GetParam().cost), std::string::npos) << help.out;
    EXPECT_NE(text.find("Ctrl+C stops a run between two of its steps and writes nothing"),
              std::string::npos)
        << help.out;
    EXPECT_EQ(RunCli({"--help"}).out.find("Work:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliHelp,
    ::testing::Values(
        HelpCase{"analyze",
                 "16 x 32 x 2147483647 " + About(velmorin::ExactWork(Grid(16, 32, 2147483647), 1))},
        HelpCase{"table", "4096 x 4096 x 401 " + About(velmorin::ExactWork(Grid(4096, 4096), 1))},
        HelpCase{"picture",
                 "2147483647 " + About(velmorin::ExactWork(Grid(16, 32, 2147483647), 1))},
        HelpCase{"sweep",
                 "4096 x 4096 at 101 points " + About(velmorin::ExactWork(Grid(4096, 4096), 101))},
        HelpCase{"metrics",
                 "at 10001 points " + About(velmorin::ExactWork(Grid(4096, 4096), 10001))},
        HelpCase{"study", "4096 x 4096 " + About(velmorin::ExactWork(Grid(4096, 4096), 101))},
        HelpCase{"converge", "at 3 levels " + About(velmorin::ConvergenceWork({}, 3, 101))}),
    [](const auto& info) { return std::string(info.param.command); });

// ---------------------------------------------------------------- progress

// On a terminal, a run expected to take over 2 s (these take a few) shows
// one line rewritten in place, with the time left, and erases it at the end;
// its standard output is byte for byte that of a run whose standard error is
// not a terminal, which shows nothing at all. A quick run shows nothing on a
// terminal either.
struct ProgressCase {
    const char* name;
    std::vector<std::string> words;
    const char* shown;  // in every progress line; "" for no progress
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class CliProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(CliProgress, ShowsALineOnATerminalOnlyAndErasesIt) {
    const ProgressCase& c = GetParam();
    ScratchDir dir;
    std::ofstream(dir.path() / "study.csv") << "rows,cols,sweeps,points\n"
                                               "64,64,40001,11\n16,32,401,11\n64,64,40001,11\n";
    const std::vector<std::string> words = InFolder(c.words, dir.path());

    const ChildResult plain = RunCli(words);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");

    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    ChildOptions on_terminal;
    on_terminal.error_path = terminal.Name();
    const ChildResult shown = RunCli(words, on_terminal);
    ASSERT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, plain.out);
    const std::string text = terminal.Read();
    if (*c.shown == '\0') {
        EXPECT_EQ(text, "");
        return;
    }
    ASSERT_TRUE(text.starts_with("\r")) << text;
    ASSERT_TRUE(text.ends_with(kErase)) << text;
    // Every line: "\r", the progress, "\x1b[K" (erasing what a longer line
    // left); the last one erases the line.
    std::size_t lines = 0;
    for (std::size_t at = 0; at + 4 < text.size(); ++lines) {
        const std::size_t end = text.find("\x1b[K", at);
        ASSERT_NE(end, std::string::npos) << text;
        const std::string line = text.substr(at + 1, end - at - 1);
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with(" left")) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        at = end + 3;
    }
    EXPECT_GE(lines, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliProgress,
    ::testing::Values(
        // 64 x 64 x 800001 sweeps: 3.3e9 cell updates, about 2.5 s.
        ProgressCase{
            "Analyze", {"analyze", "--rows", "64", "--cols", "64", "--sweeps", "800001"}, " %, "},
        ProgressCase{
            "Metrics",
            {"metrics", "--rows", "64", "--cols", "64", "--sweeps", "80001", "--points", "11"},
            " %, "},
        // Two designs of 64 x 64 x 40001 at 11 points and a quick one.
        ProgressCase{"Study", {"study", "{dir}/study.csv", "--jobs", "1"}, "/3 designs, "},
        ProgressCase{"QuickAnalyze", {"analyze"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Ctrl+C

// SIGINT while a long run works (each of these would run for minutes to
// days): once the run shows its progress, the signal stops it between two of
// its steps, well within a second here (5 s allows for the sanitizers and a
// busy machine). The program ends as killed by SIGINT (the shell's 130),
// its progress line erased, nothing on standard output, no file written and
// none left behind; a study's target keeps its bytes.
class CliInterrupted : public ::testing::TestWithParam<LongCase> {};

TEST_P(CliInterrupted, StopsWithinASecondAndWritesNothing) {
    ScratchDir scratch;
    const fs::path dir = scratch.Path("work");
    fs::create_directories(dir);
    std::ofstream(dir / "long.csv") << "rows,cols\n4096,4096\n";
    std::ofstream(dir / "kept.csv") << "old rows\n";
    const std::vector<std::string> before = Listing(dir);

    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    ChildOptions options;
    options.error_path = terminal.Name();
    options.log_path = scratch.Path("output").string();  // standard output
    options.set_environment.push_back("LC_ALL=C.UTF-8");
    velmorin_test::ChildProcess run;
    ASSERT_EQ(run.Start(Command(InFolder(GetParam().words, dir)), options), "");
    ASSERT_TRUE(terminal.WaitFor(" left", std::chrono::seconds(30)))
        << terminal.Read() << velmorin_test::DescribeStatus(run.WaitStatus());

    const Clock::time_point signalled = Clock::now();
    ASSERT_EQ(::kill(run.Id(), SIGINT), 0);
    while (run.Running() && Clock::now() - signalled < std::chrono::seconds(30))
        terminal.Read(std::chrono::milliseconds(5));
    const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    EXPECT_LT(seconds, 5.0);
    std::cout << "stopped " << seconds << " s after SIGINT\n";
    EXPECT_EQ(velmorin_test::DescribeStatus(run.WaitStatus()),
              "killed by signal " + std::to_string(SIGINT));
    EXPECT_TRUE(terminal.Read().ends_with(kErase)) << terminal.Read();

    EXPECT_EQ(ReadFile(options.log_path), "");
    EXPECT_EQ(Listing(dir), before);
    EXPECT_EQ(ReadFile(dir / "kept.csv"), "old rows\n");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliInterrupted,
    ::testing::Values(
        // One position of 2147483647 sweeps: minutes.
        LongCase{"AnalyzeHugeSweeps", {"analyze", "--sweeps", "2147483647"}},
        LongCase{"TableHugeSweeps", {"table", "--sweeps", "2147483647", "--position", "0"}},
        LongCase{"PictureHugeSweeps",
                 {"picture", "--sweeps", "2147483647", "--output", "{dir}/field.png"}},
        // The largest grid: minutes at 101 points, a day at 10001.
        LongCase{"MetricsLargestGrid", {"metrics", "--rows", "4096", "--cols", "4096"}},
        LongCase{"MetricsLargestGridMostPoints",
                 {"metrics", "--rows", "4096", "--cols", "4096", "--points", "10001"}},
        LongCase{"SweepLargestGrid", {"sweep", "--rows", "4096", "--cols", "4096"}},
        LongCase{"Study", {"study", "{dir}/long.csv", "--output", "{dir}/kept.csv"}},
        // The physical model: current flow on a fine mesh, a deep convergence
        // study.
        LongCase{"MetricsPhysicalFineMesh", {"metrics", "--cell", "5nm"}},
        LongCase{"ConvergeManyLevels", {"converge", "--levels", "6"}},
        // A micromagnetic loop on 200 x 100 cells: minutes of relaxations.
        LongCase{"SweepMicromagneticFineMesh", {"sweep", "--ms", "800", "--cell", "20nm"}},
        // The micromagnetic engine: a microsecond of dynamics, a state that
        // never settles on a fine mesh, a loop of many points; each with
        // its files asked for.
        LongCase{"EvolveLongTime",
                 {"evolve", "--time", "1000ns", "--snapshots", "{dir}/snap", "--output",
                  "{dir}/evolve.txt"}},
        LongCase{"RelaxNeverSettles",
                 {"relax", "--cell", "10nm", "--torque", "1e-15", "--max-steps", "100000000",
                  "--state", "{dir}/state.ovf"}},
        LongCase{
            "LoopManyPoints",
            {"loop", "--points", "2000", "--states", "{dir}/m", "--output", "{dir}/kept.csv"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

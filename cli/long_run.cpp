#include "cli/long_run.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "design/sensor_design.h"
#include "design/work_estimate.h"
#include "micromagnetic/loop_costs.h"
#include "support/number_text.h"

namespace velmorin::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr auto kUpdateEvery = std::chrono::milliseconds(250);
// Before the run has been measured this long, the time left is the
// estimate's.
constexpr double kMeasuredAfterSeconds = 1;

// What the handler reaches: the watch of the LongRun alive, and the first
// stop signal that came.
std::atomic<RunWatch*> stopped_watch{nullptr};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<RunWatch*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// The actions the signals had before, and which of them are ours now.
std::array<struct sigaction, kStopSignals.size()> former_actions{};
std::array<bool, kStopSignals.size()> handled{};

void RestoreDefault(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
}

// Ends the process as killed by `signal`, its action the default one.
[[noreturn]] void EndBySignal(int signal) {
    RestoreDefault(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action ends the process
}

// Async-signal-safe: atomics, sigaction, sigprocmask and raise only.
extern "C" void StopRun(int signal) {
    int none = 0;
    if (!stop_signal.compare_exchange_strong(none, signal)) EndBySignal(signal);  // the second
    if (RunWatch* watch = stopped_watch.load()) watch->Stop();
}

void Install(RunWatch& watch) {
    stop_signal.store(0);
    stopped_watch.store(&watch);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        handled[i] = false;
        struct sigaction current {};
        if (::sigaction(kStopSignals[i], nullptr, &current) != 0) continue;
        const bool plain = (current.sa_flags & SA_SIGINFO) == 0;
        if (!plain || current.sa_handler != SIG_DFL) continue;
        struct sigaction ours {};
        ours.sa_handler = StopRun;
        ours.sa_flags = SA_RESTART;
        sigemptyset(&ours.sa_mask);
        for (const int other : kStopSignals)
            sigaddset(&ours.sa_mask, other);
        former_actions[i] = current;
        handled[i] = ::sigaction(kStopSignals[i], &ours, nullptr) == 0;
    }
}

void Uninstall() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (handled[i]) ::sigaction(kStopSignals[i], &former_actions[i], nullptr);
        handled[i] = false;
    }
    stopped_watch.store(nullptr);
}

void WriteAll(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (n <= 0) return;  // a terminal that fails is not worth stopping for
        at += static_cast<std::size_t>(n);
    }
}

// Breaks a paragraph into lines of at most `width` characters at spaces,
// keeping "16 x 32" on one line.
std::string Wrapped(const std::string& text, std::size_t width = 78) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        const bool glued = !words.empty() && (word == "x" || words.back().ends_with(" x"));
        if (glued) {
            words.back() += " " + word;
        } else {
            words.push_back(word);
        }
        start = end + 1;
    }
    std::string out;
    std::size_t line = 0;
    for (const std::string& word : words) {
        if (line > 0 && line + 1 + word.size() > width) {
            out += '\n';
            line = 0;
        } else if (line > 0) {
            out += ' ';
            ++line;
        }
        out += word;
        line += word.size();
    }
    return out;
}

std::string About(const Work& work) {
    return "about " + AboutText(work.Seconds());
}

Design Grid(int rows, int cols, int sweeps = kSweeps) {
    Design design;
    design.rows = rows;
    design.cols = cols;
    design.sweeps = sweeps;
    return design;
}

constexpr int kMaxSweeps = 2147483647;

// "about 1.3 billion a second (0.8 above a million cells)"
std::string RateText(bool large_grids) {
    std::string rate = "about " + FixedText(kCellUpdatesPerSecond / 1e9, 1) + " billion a second";
    if (large_grids)
        rate +=
            " (" + FixedText(kLargeGridCellUpdatesPerSecond / 1e9, 1) + " above a million cells)";
    return rate;
}

}  // namespace

LongRun::LongRun(Work work, int parallel, std::size_t designs)
    : work_(work),
      expected_seconds_(work.Seconds() / std::max(parallel, 1)),
      designs_total_(designs) {
    Install(watch_);
    if (expected_seconds_ > kProgressAfterSeconds && ::isatty(STDERR_FILENO) == 1) {
        try {
            progress_ = std::thread([this] { Show(); });
            shown_ = true;
        } catch (const std::system_error&) {
            // No thread for the line: the run goes on without it.
        }
    }
}

LongRun::~LongRun() {
    Finish();
}

void LongRun::Show() {
    const Clock::time_point start = Clock::now();
    // The rate is measured from the first work seen, past the run's setup.
    std::optional<Clock::time_point> first_at;
    double first_done = 0;
    std::unique_lock lock(mutex_);
    while (!ending_) {
        const Clock::time_point now = Clock::now();
        const auto done = static_cast<double>(watch_.Done());
        if (!first_at && done > 0) {
            first_at = now;
            first_done = done;
        }
        const double measured =
            first_at ? std::chrono::duration<double>(now - *first_at).count() : 0;
        const double left =
            SecondsLeft(done, work_.units, done - first_done, measured,
                        std::chrono::duration<double>(now - start).count(), expected_seconds_);
        std::string line = "\r";
        line += ProgressLineText(done, work_.units, left, designs_done_.load(), designs_total_);
        line += "\x1b[K";  // erases what a longer line before left
        WriteAll(line);
        wake_.wait_for(lock, kUpdateEvery, [this] { return ending_; });
    }
}

void LongRun::Finish() {
    if (finished_) return;
    finished_ = true;
    if (progress_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        progress_.join();
    }
    if (shown_) WriteAll("\r\x1b[K");
    Uninstall();
}

void LongRun::End() {
    Finish();
    if (const int signal = stop_signal.load(); signal != 0) EndBySignal(signal);
}

double SecondsLeft(double done, double total, double measured_done, double measured_seconds,
                   double elapsed, double expected) {
    if (measured_seconds >= kMeasuredAfterSeconds && measured_done > 0)
        return std::max(total - done, 0.0) * measured_seconds / measured_done;
    return std::max(expected - elapsed, 0.0);
}

std::string ProgressLineText(double done, double total, double seconds_left,
                             std::size_t designs_done, std::size_t designs_total) {
    const double fraction = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
    std::string text;
    if (designs_total > 0) {
        text += std::to_string(designs_done) + "/" + std::to_string(designs_total) + " designs, ";
    }
    return text + std::to_string(static_cast<int>(fraction * 100)) + " %, " +
           TimeLeftText(seconds_left) + " left";
}

std::string ExactRunCostHelp(bool window_grid_only) {
    const std::string huge = About(ExactWork(Grid(16, 32, kMaxSweeps), 1));
    if (window_grid_only) {
        return Wrapped("Work: 16 x 32 x sweeps cell updates, " + RateText(false) + ": 401 sweeps " +
                       AboutText(ExactWork(Design{}, 1).Seconds()) + ", 2147483647 " + huge + ".");
    }
    return Wrapped("Work: rows x cols x sweeps cell updates, " + RateText(true) +
                   ": 16 x 32 x 401 " + AboutText(ExactWork(Design{}, 1).Seconds()) +
                   ", 4096 x 4096 x 401 " + About(ExactWork(Grid(4096, 4096), 1)) +
                   ", 16 x 32 x 2147483647 " + huge + ".");
}

std::string ExactCurveCostHelp() {
    const Design big = Grid(4096, 4096);
    return Wrapped("Work: rows x cols x sweeps cell updates per field, " + RateText(true) +
                   ": the window's design at 101 points " +
                   About(ExactWork(Design{}, kDefaultPoints)) + ", 4096 x 4096 at 101 points " +
                   About(ExactWork(big, kDefaultPoints)) + " and at 10001 points " +
                   About(ExactWork(big, kMaxPoints)) + ", 2147483647 sweeps at 16 x 32 " +
                   About(ExactWork(Grid(16, 32, kMaxSweeps), 1)) + " per field.");
}

std::string PhysicalCostHelp(int fields) {
    SensorDesign design;
    design.model = Model::kPhysical;
    SensorDesign fine = design;
    fine.physical.cell_um = 0.002;
    const std::string at = fields == 1 ? "" : " at " + std::to_string(fields) + " fields";
    return Wrapped(
        "A physical design: two angle solves and a current-flow solve per field; the "
        "default " +
        About(SensorWork(design, fields)) + at + ", --cell 2nm " + About(SensorWork(fine, fields)) +
        ".");
}

std::string MicromagneticCostHelp() {
    SensorDesign design;
    design.model = Model::kMicromagnetic;
    SensorDesign fine = design;
    fine.physical.cell_um = 0.0125;
    return Wrapped(
        "A micromagnetic design: per point a relaxation of the element's magnetization (about " +
        ShortestText(micromagnetic::kEvaluationsPerPoint) +
        " evaluations of its field) and a current-flow solve; the default (80 x 40 cells) at 2 x " +
        std::to_string(kDefaultPoints) + " points " + About(SensorWork(design, kDefaultPoints)) +
        ", --cell 12.5nm " + About(SensorWork(fine, kDefaultPoints)) + ".");
}

std::string StudyCostHelp() {
    return Wrapped("Work: each design's metrics, rows x cols x sweeps x points cell updates, " +
                   RateText(true) + " on each job: the window's design " +
                   About(ExactWork(Design{}, kDefaultPoints)) + ", 4096 x 4096 " +
                   About(ExactWork(Grid(4096, 4096), kDefaultPoints)) + ".");
}

std::string ConvergenceCostHelp() {
    const PhysicalDesign design;
    return Wrapped(
        "Work: each level has four times the nodes of the one before: the default design at "
        "3 levels " +
        About(ConvergenceWork(design, 3, kDefaultPoints)) + ", at 5 levels " +
        About(ConvergenceWork(design, 5, kDefaultPoints)) + ".");
}

std::string StripesConvergenceHelp() {
    return Wrapped(
        "Shorting stripes: the cells their edges cut are split into two triangles, each "
        "conducting by its exact share of the stripe. At the default cell striped designs lie "
        "within 0.2 % in R(0) and 1 % in delta R / R0 and the slope at zero of their limit; "
        "they converge at order 1.4 to 1.5 at best, as any uniform mesh does: where a stripe's "
        "edge meets the element's, the potential goes as r^0.73 (45 degrees, K = 10).");
}

std::string StopHelp() {
    return Wrapped("On a terminal, runs expected to take over " + AboutText(kProgressAfterSeconds) +
                   " show their progress; Ctrl+C stops a run between two of its steps and writes "
                   "nothing.");
}

std::string Help(std::initializer_list<std::string> paragraphs) {
    std::string help;
    for (const std::string& paragraph : paragraphs)
        help += (help.empty() ? "" : "\n") + paragraph;
    return help;
}

SensorRun WatchedRun(const SensorDesign& design, double field) {
    LongRun long_run(SensorWork(design, 1));
    SensorRun run = RunSensor(design, field, long_run.Watch());
    long_run.End();
    return run;
}

micromagnetic::SensorLoop WatchedLoop(const SensorDesign& design) {
    LongRun long_run(SensorWork(design, design.points));
    micromagnetic::SensorLoop loop = RunDesignLoop(design, {}, long_run.Watch());
    long_run.End();
    return loop;
}

void WarnLoopShortfalls(std::ostream& err, std::span<const micromagnetic::StatePoint> points) {
    std::size_t unsettled = 0;
    bool converged = true;
    for (const micromagnetic::StatePoint& p : points) {
        unsettled += p.settled ? 0 : 1;
        converged = converged && p.converged;
    }
    if (unsettled > 0) {
        Complain(err, "warning: " + std::to_string(unsettled) + " of the " +
                          std::to_string(points.size()) + " states did not settle to a torque of " +
                          ShortestText(micromagnetic::kTorqueTolerance) +
                          " Ms within the minimiser's steps");
    }
    if (!converged) WarnUnconverged(err, " at every field");
}

SensorCurve WatchedCurve(const SensorDesign& design, std::span<const double> fields) {
    LongRun long_run(SensorWork(design, static_cast<int>(fields.size())));
    SensorCurve curve = RunSensorCurve(design, fields, {}, long_run.Watch());
    long_run.End();
    return curve;
}

}  // namespace velmorin::cli

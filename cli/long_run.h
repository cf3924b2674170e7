// A command's run that may take long: stopped between its steps by Ctrl+C,
// and on a terminal showing how far it is and how long it has left.
//
// Stop. While a LongRun lives, SIGINT (Ctrl+C), SIGTERM and SIGHUP, each
// whose action is the default one (a signal ignored, as under nohup, stays
// ignored), stop its watch (support/run_watch.h): the run ends at its next step,
// within a few milliseconds for the exact model's sweeps and after the solve
// in progress for the physical model. A second signal ends the process at
// once. End() then gives the signals their former actions back and ends the
// process as killed by the signal that came (the shell's 128 + its number),
// so a command writes its output only after End(), and a stopped run writes
// nothing. The output file's own guard (export/output_file.h) takes the
// signals over while a file is written, as before.
//
// Progress. When standard error is a terminal and the work is expected to
// take longer than kProgressAfterSeconds, a thread of its own rewrites one
// line there, about four times a second, from the watch's count: "37 %, 7 min
// 40 s left" (a study: "120/1000 designs, 37 %, 7 min 40 s left"). The time
// left is the work left at the rate measured since the first work was done
// (past the run's setup); before a second of that, the estimate's. End()
// erases the line, leaving the terminal as it was. Anywhere else nothing is
// shown and every output is as without it.
//
// One LongRun at a time in a process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <thread>

#include "design/sensor_run.h"
#include "physical/step_costs.h"
#include "support/run_watch.h"

namespace velmorin::cli {

class LongRun {
  public:
    // `parallel`: the runs expected at once (a study's jobs), which divide
    // the estimate's time; `designs`: a study's designs, counted in the line.
    explicit LongRun(Work work, int parallel = 1, std::size_t designs = 0);
    ~LongRun();  // as End(), without ending the process
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

    RunWatch* Watch() { return &watch_; }

    // A study's designs done, shown before the percentage.
    void SetDesignsDone(std::size_t done) { designs_done_.store(done); }

    // Erases the progress line and gives the signals back their actions;
    // when a stop signal came, ends the process as killed by it.
    void End();

  private:
    void Show();
    void Finish();

    RunWatch watch_;
    Work work_;
    double expected_seconds_ = 0;
    std::atomic<std::size_t> designs_done_{0};
    std::size_t designs_total_ = 0;
    bool finished_ = false;
    bool shown_ = false;  // a line is on the terminal
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread progress_;
};

// The time left of a run: the work left at the rate measured over the last
// `measured_seconds` (`measured_done` units), once that is a second or more;
// before, the estimate's `expected` seconds less the `elapsed` ones. Work in
// units, times in seconds.
double SecondsLeft(double done, double total, double measured_done, double measured_seconds,
                   double elapsed, double expected);

// The line of one progress update: "37 %, 7 min 40 s left", after "120/1000
// designs, " when `designs_total` is not 0.
std::string ProgressLineText(double done, double total, double seconds_left,
                             std::size_t designs_done = 0, std::size_t designs_total = 0);

// What runs cost, for the commands' help: one paragraph each.
std::string ExactRunCostHelp(bool window_grid_only);  // analyze, table; picture
std::string ExactCurveCostHelp();                     // sweep, metrics
std::string PhysicalCostHelp(int fields);             // a physical design at `fields` fields
std::string MicromagneticCostHelp();                  // a micromagnetic design's curve
std::string StudyCostHelp();                          // study
std::string ConvergenceCostHelp();                    // converge
std::string StripesConvergenceHelp();                 // converge: how striped designs converge
std::string StopHelp();                               // progress and Ctrl+C

// A command's help footer: the paragraphs, one a line.
std::string Help(std::initializer_list<std::string> paragraphs);

// The run at one field, stopped by Ctrl+C and showing its progress when
// long; returns only when it was not stopped (LongRun::End ends the process
// otherwise).
SensorRun WatchedRun(const SensorDesign& design, double field);

// The same for a curve.
SensorCurve WatchedCurve(const SensorDesign& design, std::span<const double> fields);

// The same for a micromagnetic design's curve along its path.
micromagnetic::SensorLoop WatchedLoop(const SensorDesign& design);

// The warnings of a micromagnetic curve: states that did not settle within
// the minimiser's steps (the curve's settled column names them), and
// current flow short of its tolerance.
void WarnLoopShortfalls(std::ostream& err, std::span<const micromagnetic::StatePoint> points);

}  // namespace velmorin::cli

// The Velmorin window, offscreen: one complete run as the window does it
// (Button1's click: the analysis, the 1,072 table texts, the picture and its
// paint onto xmg), timed run by run for the median and the worst; the same
// followed by the repaint the message loop does next; and a drag of the
// thumb from 100 to 0 through the scroll bar, one run per position, in runs
// per second (items_per_second counts the process's CPU time; real_per_second
// the time on the clock, which includes waiting for Qt's painting threads).
#include <benchmark/benchmark.h>

#include <QScrollBar>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    Program() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // unless the caller chose one
        // The window reads its palette from the working directory.
        if (::chdir(VELMORIN_DATA_DIR) != 0) std::abort();
        app = new platform::TApplication(argc, argv);
        app->Initialize();
        app->CreateForm(Form1);
        Form1->Show();
        app->ProcessMessages();
    }

    int argc = 1;
    char name[16] = "window_bench";
    char* argv[2] = {name, nullptr};
    platform::TApplication* app;
};

TForm1& Window() {
    static const Program* program = new Program;  // lives until the program ends
    (void)program;
    return *Form1;
}

void ReportRunTimes(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["worst_us"] = us.back();
}

// One run as Button1's click does it; with kRepaint, also the events it left:
// the repaint that the message loop does before the next input. With
// "moving" set, each run is one step of the scroll bar between two
// neighbouring positions (position and position - 1), through its change
// event as a drag does it: every table text, the box, the thumb and the
// picture change, so the repaint is as large as a run's can be. Without it,
// Button1 is clicked at one position: the texts stay and only the picture is
// drawn anew.
template <bool kRepaint>
void RunRepeatedly(benchmark::State& state) {
    TForm1& form = Window();
    const int position = static_cast<int>(state.range(0));
    const bool moving = state.range(1) != 0;
    form.ScrollBar1->SetPosition(position);
    platform::Application->ProcessMessages();
    std::vector<double> us;
    us.reserve(4096);
    int next = position;
    for (auto _ : state) {
        if (moving) next = next == position ? position - 1 : position;
        const auto start = Clock::now();
        if (moving) {
            form.ScrollBar1->SetPosition(next);
        } else {
            form.Button1->Click();
        }
        if constexpr (kRepaint) platform::Application->ProcessMessages();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    platform::Application->ProcessMessages();
    ReportRunTimes(state, us);
}

// Position: 100 (the start, no media field), 50, 0 (the full field).
void BM_CompleteRun(benchmark::State& state) {
    RunRepeatedly<false>(state);
}
BENCHMARK(BM_CompleteRun)
    ->ArgNames({"position", "moving"})
    ->Args({100, 0})
    ->Args({50, 0})
    ->Args({0, 0})
    ->Args({50, 1})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

void BM_CompleteRunAndRepaint(benchmark::State& state) {
    RunRepeatedly<true>(state);
}
BENCHMARK(BM_CompleteRunAndRepaint)
    ->ArgNames({"position", "moving"})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

// The thumb held down and moved from 100 to 0, one position at a time, the
// way the scroll bar moves it while the mouse drags it: each position fires
// ScrollBar1Change and one run, 101 runs a drag (the thumb starts each drag
// from 0, so 100 is a change too). repaint: the message loop's repaint after
// every position, as when the mouse moves slower than the window paints.
void BM_DragThumb100To0(benchmark::State& state) {
    TForm1& form = Window();
    const bool repaint = state.range(0) != 0;
    auto* bar = static_cast<QScrollBar*>(form.ScrollBar1->Widget());
    form.ScrollBar1->SetPosition(0);
    platform::Application->ProcessMessages();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        bar->setSliderDown(true);
        for (int position = 100; position >= 0; --position) {
            bar->setSliderPosition(position);
            if (repaint) platform::Application->ProcessMessages();
        }
        bar->setSliderDown(false);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (form.ScrollBar1->Position() != 0) state.SkipWithError("the drag did not reach 0");
    }
    state.SetItemsProcessed(state.iterations() * 101);
    if (seconds > 0) state.counters["real_per_second"] = state.iterations() * 101 / seconds;
    platform::Application->ProcessMessages();
}
BENCHMARK(BM_DragThumb100To0)
    ->ArgName("repaint")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

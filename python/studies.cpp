// velmorin.study: the metrics of many designs on C++ threads (study/study.h).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_text.h"
#include "python/definitions.h"
#include "python/designs.h"
#include "python/study_tasks.h"
#include "python/values.h"
#include "study/study.h"
#include "study/study_file.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"
#include "support/run_watch.h"

namespace velmorin::python {
namespace {

// The designs of a study: a study file's (a path) or Design objects.
Study StudyOfArgument(const py::object& designs) {
    const py::object os = py::module_::import("os");
    if (py::isinstance<py::str>(designs) || py::isinstance<py::bytes>(designs) ||
        py::isinstance(designs, os.attr("PathLike"))) {
        const std::string file = PathOf(designs);
        const Checked<std::string> text = ReadStudyFile(file);
        if (!text.ok())
            RaiseOsError(0, QuotedText(file, kShownNameCharacters) + " " + text.Reason(), designs);
        Checked<Study> study = ParseStudy(text.Value());
        if (!study.ok())
            throw py::value_error(EscapedText(file, kShownNameCharacters) + ": " + study.Reason());
        return std::move(study.Value());
    }
    Study study;
    if (!py::isinstance<py::iterable>(designs)) {
        throw py::type_error("study() takes a study file's path or Design objects, not " +
                             TypeName(designs));
    }
    for (const py::handle item : designs) {
        if (!py::isinstance<PyDesign>(item)) {
            throw py::type_error("study() takes Design objects, not " + TypeName(item));
        }
        const SensorDesign& design = item.cast<const PyDesign&>().design;
        if (const Checked<void> range = CheckMetricsRange(design, OptionName); !range.ok())
            throw py::value_error("design " + std::to_string(study.designs.size()) + ": " +
                                  range.Reason());
        study.designs.push_back(design);
    }
    return study;
}

// A bridge study's row: its bridge's parameters and figures (none beside an
// error) added before "error", as velmorin.bridge names them.
void AddBridge(py::dict& row, const SensorDesign& design, const BridgeInputs& inputs,
               const BridgeResult& result) {
    const py::object error = row["error"];
    PyDict_DelItemString(row.ptr(), "error");
    BridgeCase bridge;
    bridge.design = design;
    bridge.inputs = inputs;
    const std::vector<std::string> names = BridgeFigureNames(FieldUnitOf(design));
    py::dict figures = DictOf(BridgeParameterTable(bridge));
    for (const auto& [key, value] : DictOf(BridgeFigureTable(bridge, result)))
        figures[key] = value;
    for (const auto& [key, value] : figures) {
        const std::string name = key.cast<std::string>();
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            row[py::str(StudyBridgeFigureName(design, name))] =
                error.is_none() ? py::reinterpret_borrow<py::object>(value) : py::none();
        } else if (!row.contains(key)) {
            row[key] = value;  // the bridge's parameters (the design's are there)
        }
    }
    row["error"] = error;
}

int JobsOf(const py::object& jobs) {
    if (jobs.is_none()) return MachineCores();
    return WholeOf(jobs, 1, kMaxJobs, "--jobs", "jobs");
}

// Runs the study on a thread of its own while this one, the caller's,
// looks for a signal Python has to handle (Ctrl+C) every 50 ms: then the
// watch stops the designs at their next step, and the signal's exception is
// raised once they have. The GIL is released meanwhile.
void RunStudyWatched(const Study& study, const StudyRun& run, RunWatch& watch) {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::optional<py::error_already_set> interrupt;
    {
        const py::gil_scoped_release release;
        std::jthread worker([&] {
            try {
                (void)RunStudy(study, run);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::scoped_lock held(lock);
            done = true;
            ended.notify_all();
        });
        std::unique_lock held(lock);
        while (!done) {
            if (ended.wait_for(held, std::chrono::milliseconds(50), [&] { return done; })) break;
            if (interrupt) continue;
            held.unlock();
            {
                const py::gil_scoped_acquire acquire;
                if (PyErr_CheckSignals() != 0) {
                    interrupt.emplace();
                    watch.Stop();
                }
            }
            held.lock();
        }
    }
    if (interrupt) throw std::move(*interrupt);
    if (failure) std::rethrow_exception(failure);
}

// The study's dicts, and one warning naming the designs whose current flow
// fell short of its tolerance.
py::list RowsOf(const Study& study, const std::vector<SensorMetrics>& metrics,
                const std::vector<std::string>& errors, const std::vector<BridgeResult>& bridges) {
    py::list rows;
    std::vector<std::size_t> unconverged;
    for (std::size_t k = 0; k < study.designs.size(); ++k) {
        py::dict row = StudyRowOf(k, study.designs[k], metrics[k], errors[k]);
        if (study.bridge) AddBridge(row, study.designs[k], study.bridges[k], bridges[k]);
        rows.append(row);
        const bool bridge_converged = !study.bridge || bridges[k].converged;
        if (errors[k].empty() && !(metrics[k].converged && bridge_converged))
            unconverged.push_back(k);
    }
    if (!unconverged.empty()) Warn(UnconvergedText(UnconvergedDesignsText(unconverged)));
    return rows;
}

// One dict per design, in input order: "design" (its index), its parameters
// and figures as metrics() gives them, and "error": None, or the reason of a
// design that failed a check of its own (its figures None). Run on C++
// threads, or on an executor (study_tasks.h).
py::list StudyOf(const py::object& designs, const py::object& jobs, const py::object& executor) {
    const Study study = StudyOfArgument(designs);
    if (!executor.is_none()) {
        if (!jobs.is_none())
            throw py::value_error("study() runs on jobs threads or on an executor; give one");
        if (study.bridge) {
            throw py::value_error(
                "a study of bridges runs on jobs threads; its tasks do not go to an executor");
        }
        return StudyOnExecutor(study.designs, executor);
    }
    const std::size_t n = study.designs.size();
    std::vector<SensorMetrics> metrics(n);
    std::vector<std::string> errors(n);
    std::vector<BridgeResult> bridges(study.bridge ? n : 0);
    StudyRun run;
    run.jobs = JobsOf(jobs);
    const SensorDesign* const first = study.designs.data();
    RunWatch watch;
    run.run = [&](const SensorDesign& design) {
        const auto k = static_cast<std::size_t>(&design - first);
        if (watch.Stopped()) return SensorMetrics{};  // the study ends, Ctrl+C raised
        try {
            metrics[k] = MetricsOfDesign(design, {}, &watch);
        } catch (const DesignFault& e) {
            errors[k] = e.what();
            throw;
        }
        return metrics[k];
    };
    run.bridge = [&](const SensorDesign& design, const BridgeInputs& inputs) {
        const auto k = static_cast<std::size_t>(&design - first);
        if (watch.Stopped()) return BridgeResult{};
        try {
            bridges[k] = RunBridge(design, inputs, &watch);
        } catch (const DesignFault& e) {
            errors[k] = e.what();
            throw;
        }
        return bridges[k];
    };
    run.write = [](std::string_view) { return true; };
    try {
        RunStudyWatched(study, run, watch);
    } catch (const StudyStopped& e) {
        const std::string what = "the study stopped at " + std::string(e.what());
        if (e.OutOfMemory()) {
            PyErr_SetString(PyExc_MemoryError, what.c_str());
            throw py::error_already_set();
        }
        throw std::runtime_error(what);
    }

    return RowsOf(study, metrics, errors, bridges);
}

}  // namespace

void DefineStudies(py::module_& m) {
    m.def("study", &StudyOf, py::arg("designs"), py::arg("jobs") = py::none(),
          py::arg("executor") = py::none(),
          "Runs the metrics of many designs on C++ threads (jobs, default every core) with the "
          "GIL released: `designs` is a study file's path (CSV, as velmorin-cli study reads "
          "it) or Design objects. Returns one dict per design in input order: 'design' (its "
          "index), its parameters and figures as metrics() gives them, and 'error' (None, or "
          "why the design failed a check of its own; its figures are then None). The rows "
          "do not depend on jobs.\n\n"
          "With executor (any object with submit(fn) whose futures have result(): a "
          "concurrent.futures executor, a dask.distributed Client) each design runs as a "
          "StudyTask there instead: it goes out as its design file's text, its row comes back "
          "as a dict, the same as on threads. A task that fails all the same after the "
          "executor's own retries (a Dask worker that died takes its tasks to another) stops "
          "the study with RuntimeError naming the design; the tasks not done are cancelled.");
}

}  // namespace velmorin::python

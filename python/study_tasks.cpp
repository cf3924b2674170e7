#include "python/study_tasks.h"

#include <stdexcept>
#include <utility>

#include "design/design_file.h"
#include "python/definitions.h"
#include "python/designs.h"
#include "python/values.h"
#include "study/design_fault.h"
#include "support/message_text.h"

namespace velmorin::python {
namespace {

// One design of a study, as it travels to where it runs.
struct StudyTask {
    std::size_t index = 0;
    std::string design;   // its design file's text
    std::string version;  // the module's that sent it
};

// Runs the task's design: (row, converged).
py::tuple RunTask(const StudyTask& task) {
    const std::string which = "design " + std::to_string(task.index);
    if (task.version != VELMORIN_VERSION) {
        throw std::runtime_error(which + " comes from velmorin " + EscapedText(task.version) +
                                 " and reached velmorin " VELMORIN_VERSION
                                 "; run a study on workers of its own version");
    }
    const Checked<DesignReader> reader = DesignReaderFromJson(task.design);
    if (!reader.ok()) throw py::value_error(which + ": " + reader.Reason());
    const SensorDesign design = DesignOf(reader.Value());
    SensorMetrics metrics;
    std::string error;
    {
        const py::gil_scoped_release release;
        try {
            metrics = MetricsOfDesign(design);
        } catch (const DesignFault& e) {
            error = e.what();
        }
    }
    return py::make_tuple(StudyRowOf(task.index, design, metrics, error),
                          error.empty() && metrics.converged);
}

}  // namespace

py::dict StudyRowOf(std::size_t index, const SensorDesign& design, const SensorMetrics& metrics,
                    const std::string& error) {
    py::dict row;
    row["design"] = index;
    const py::dict figures = DictOf(SensorMetricsTable(design, metrics));
    for (const auto& [key, value] : figures)
        row[key] = value;
    if (error.empty()) {
        row["error"] = py::none();
    } else {
        for (const std::string_view name : FigureNames(design.model))
            row[py::str(std::string(name))] = py::none();
        row["error"] = error;
    }
    return row;
}

py::list StudyOnExecutor(const std::vector<SensorDesign>& designs, const py::object& executor) {
    if (!py::hasattr(executor, "submit")) {
        throw py::type_error(
            "executor must have submit(fn), as concurrent.futures' executors and a "
            "dask.distributed Client have; not " +
            TypeName(executor));
    }
    std::vector<py::object> futures;
    futures.reserve(designs.size());
    // On the way out with an error: what was sent and is not done is not
    // wanted any more.
    const auto cancel = [&futures] {
        for (const py::object& future : futures) {
            try {
                future.attr("cancel")();
            } catch (const py::error_already_set&) {
            }
        }
    };
    try {
        for (std::size_t k = 0; k < designs.size(); ++k) {
            futures.push_back(executor.attr("submit")(
                py::cast(StudyTask{k, DesignJson(designs[k]), VELMORIN_VERSION})));
        }
    } catch (...) {
        cancel();
        throw;
    }

    py::list rows;
    std::vector<std::size_t> unconverged;
    for (std::size_t k = 0; k < futures.size(); ++k) {
        const std::string which = "the study stopped at design " + std::to_string(k) + ": ";
        py::object result;
        try {
            result = futures[k].attr("result")();
        } catch (py::error_already_set& e) {
            cancel();
            // Ctrl+C and the like go on as they are; a failed task is named.
            if (!e.matches(PyExc_Exception)) throw;
            const std::string why =
                TypeName(e.value()) + ": " + py::str(e.value()).cast<std::string>();
            py::raise_from(e, PyExc_RuntimeError, (which + EscapedText(why)).c_str());
            throw py::error_already_set();
        }
        if (!py::isinstance<py::tuple>(result) || py::len(result) != 2 ||
            !py::isinstance<py::dict>(result[py::int_(0)])) {
            cancel();
            throw py::type_error(which + "the executor gave " + TypeName(result) +
                                 ", not what the design's StudyTask returns");
        }
        rows.append(result[py::int_(0)]);
        if (!result[py::int_(1)].cast<bool>()) unconverged.push_back(k);
    }
    if (!unconverged.empty()) Warn(UnconvergedText(UnconvergedDesignsText(unconverged)));
    return rows;
}

void DefineStudyTasks(py::module_& m) {
    py::class_<StudyTask>(
        m, "StudyTask",
        "One design of a study as study(designs, executor=...) sends it: its index, its design "
        "file's text and the version of velmorin that sent it. It pickles as these alone. "
        "Called where the executor runs it, it runs the design's metrics with the GIL released "
        "and returns (row, converged): the design's row, the dict study() gives for it, and "
        "whether current flow reached its tolerance at every field. A velmorin of another "
        "version refuses it with RuntimeError.")
        .def(py::init([](std::size_t index, std::string design, std::string version) {
                 return StudyTask{index, std::move(design), std::move(version)};
             }),
             py::arg("index"), py::arg("design"), py::arg("version") = VELMORIN_VERSION)
        .def_readonly("index", &StudyTask::index)
        .def_readonly("design", &StudyTask::design, "The design file's text.")
        .def_readonly("version", &StudyTask::version)
        .def("__call__", &RunTask)
        .def("__repr__",
             [](const StudyTask& task) {
                 return "velmorin.StudyTask(design " + std::to_string(task.index) + ")";
             })
        .def(py::pickle(
            [](const StudyTask& task) {
                return py::make_tuple(task.index, task.design, task.version);
            },
            [](const py::tuple& state) {
                if (state.size() != 3) throw std::runtime_error("not the state of a StudyTask");
                return StudyTask{state[0].cast<std::size_t>(), state[1].cast<std::string>(),
                                 state[2].cast<std::string>()};
            }));
}

}  // namespace velmorin::python

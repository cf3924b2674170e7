// The module's definitions, one topic to a file: each Define* adds its
// classes and functions to the module, in the order module.cpp calls them
// (a class before the functions that take or give it, so their signatures
// name it).
#pragma once

#include <pybind11/pybind11.h>

namespace velmorin::python {

namespace py = pybind11;

void DefineDesigns(py::module_& m);     // designs.cpp: Design
void DefineRuns(py::module_& m);        // runs.cpp: Run, run()
void DefineCurves(py::module_& m);      // curves.cpp: Curve, transfer_curve()
void DefineMetrics(py::module_& m);     // metrics.cpp: metrics()
void DefineStudyTasks(py::module_& m);  // study_tasks.cpp: StudyTask
void DefineStudies(py::module_& m);     // studies.cpp: study()
void DefineFieldFiles(py::module_& m);  // field_files.cpp: write_ovf()
void DefineResistance(py::module_& m);  // resistance.cpp: Resistance, resistance()
void DefineTexts(py::module_& m);       // texts.cpp: window_text()
void DefineBridges(py::module_& m);     // bridges.cpp: bridge()
void DefineMagnetics(py::module_& m);   // magnetics.cpp: relax(), evolve(), loop(), demag_tensor()

}  // namespace velmorin::python

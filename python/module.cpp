// velmorin, the Python module: the core's designs, runs, transfer curves,
// metrics and studies, and the export's OVF files, for Python and NumPy.
//
// Values arrive as the command line's words do. A parameter or a field given
// as a str is that text; an int is its decimal digits; a float is its
// shortest text (0.01 is "0.01", as Python shows it). The text then goes
// through the command line's own reading (design/sensor_design.h,
// design/sensor_run.h), so Design(rate=0.01) is --rate 0.01 and run(d, 0.37) is
// --field 0.37, to the bit, and a refused value is refused with the command
// line's words ("--rate '1.5' is outside 0 to 1") as a ValueError. A value
// of another type (bool included, which Python counts as an int) is a
// TypeError, as is a keyword that names no parameter.
//
// Results are NumPy arrays over the run's own memory, read-only, so the
// arrays and the files written from the same run cannot disagree: angles
// (rows x cols; float32, the exact model's grid of singles, or float64),
// cell_current_density ((rows - 1) x (cols - 1) x 2, float64, the cells
// between the nodes); current_density (rows x cols x 2) is its mean around
// each node, an array of its own.
//
// Every computation runs with the GIL released; a curve or metrics checks
// for Ctrl+C after each field and stops with KeyboardInterrupt. Studies run
// their designs on C++ threads (study/study.h).
#include <pybind11/pybind11.h>

#include "python/definitions.h"

PYBIND11_MODULE(velmorin, m) {
    using namespace velmorin::python;
    m.doc() =
        "Velmorin: a biased magnetoresistive sensor element, relaxed and measured.\n\n"
        "Design(...) makes a design of the exact or the physical model from the command\n"
        "line's parameters; run() relaxes it at one field (angles, resistance, current\n"
        "density as NumPy arrays); transfer_curve() runs many fields; metrics() gives the\n"
        "figures of velmorin-cli metrics; study() runs many designs on threads; write_ovf()\n"
        "writes a run's magnetization or current density as an OVF 2.0 file; relax(),\n"
        "evolve() and loop() compute a film's magnetization by the micromagnetic engine.";
    m.attr("__version__") = VELMORIN_VERSION;

    DefineDesigns(m);
    DefineRuns(m);
    DefineCurves(m);
    DefineMetrics(m);
    DefineStudyTasks(m);
    DefineStudies(m);
    DefineFieldFiles(m);
    DefineResistance(m);
    DefineTexts(m);
    DefineBridges(m);
    DefineMagnetics(m);
}

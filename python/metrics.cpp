// velmorin.metrics: a design's figures, as velmorin-cli metrics gives them.
#include <string>

#include "design/metrics.h"
#include "python/definitions.h"
#include "python/designs.h"
#include "python/values.h"

namespace velmorin::python {
namespace {

// The range is checked before any work, so a refused design raises ValueError without computing a
// single field. The warnings come after the dict is built and do not stop it from being returned.
py::object MetricsOf(const PyDesign& d) {
    // A copy, so the computation does not read the Python-held design while the GIL is released.
    const SensorDesign design = d.design;
    if (const Checked<void> range = CheckMetricsRange(design, OptionName); !range.ok())
        throw py::value_error(range.Reason());
    const SensorMetrics metrics =
        WithoutGil([&](const EachPoint& each) { return MetricsOfDesign(design, each); });
    py::dict figures = DictOf(SensorMetricsTable(design, metrics));
    // The three checks stand apart from one another, so one call can warn twice, such as an exact
    // design that neither settled nor converged.
    if (design.model == Model::kExact && !metrics.exact.Settled()) {
        Warn(NotSettledText(design.exact, metrics.exact));
    }
    if (design.model == Model::kMicromagnetic && metrics.micromagnetic.unsettled_points > 0) {
        Warn(std::to_string(metrics.micromagnetic.unsettled_points) +
             " states did not settle within the minimiser's steps");
    }
    if (!metrics.converged) {
        Warn(UnconvergedText(" at every field"));
    }
    return figures;
}

}  // namespace

void DefineMetrics(py::module_& m) {
    m.def("metrics", &MetricsOf, py::arg("design"),
          "The design's figures as velmorin-cli metrics gives them in JSON: a dict with the "
          "same keys and values (None for null).");
}

}  // namespace velmorin::python

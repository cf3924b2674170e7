/*
 * Runs one design at one field and hands the outcome to Python as read-only NumPy arrays.
 * RunDesign turns the field into a number through FieldOf, computes with the GIL released and
 * keeps the result in a shared pointer. The getters then either look straight into that result,
 * with an owner that keeps it alive, or compute values of their own and give them to a new array.
 * Whichever way is taken, the memory's owner has to travel with the array, because Python may keep
 * an array longer than its Run.
 */
#include "python/runs.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "export/field_file.h"
#include "python/definitions.h"
#include "python/designs.h"
#include "python/values.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::python {

// The text is made first for every model, so the type checks of TextOfValue apply even where the
// number is then used directly, and refusals can quote it. A str goes through FieldFromText in
// every model, and only a number for the micromagnetic model skips that reading.
double FieldOf(Model model, py::handle value, const std::string& name) {
    const std::string text = TextOfValue(value, name);
    if (model == Model::kMicromagnetic && !py::isinstance<py::str>(value)) {
        // A number is a field in A/m.
        const double field = py::cast<double>(value);
        // This path does not pass through FieldFromText, so NaN and infinity have to be refused
        // here.
        if (!std::isfinite(field)) throw py::value_error(RefusedText(name, text, "is not finite"));
        return field;
    }
    const Checked<double> field = FieldFromText(model, text);
    if (!field.ok()) throw py::value_error(RefusedText(name, text, field.Reason()));
    return field.Value();
}

namespace {

// A read-only array that owns `values`, of the shape and byte strides given.
py::array OwnedArray(std::vector<double> values, std::vector<py::ssize_t> shape,
                     std::vector<py::ssize_t> strides) {
    // The vector moves to the heap so that its data keeps its address after this function returns.
    // The capsule deletes it once the last array that uses it is gone. Naming an owner also makes
    // pybind11 use the memory in place, where it would otherwise copy it.
    auto* owned = new std::vector<double>(std::move(values));
    const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    py::array array(py::dtype::of<double>(), std::move(shape), std::move(strides), owned->data(),
                    owner);
    // An array over a capsule starts out writable, so the flag has to be cleared by hand.
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

}  // namespace

// Shows a flat list with x fastest as [x, y, z, component] without reordering it. For nx = 4 and
// ny = 2 the strides are 24, 96, 192 and 8 bytes. The values must number 3 * nx * ny * nz, which
// is not checked here.
py::array FieldArray(std::vector<double> values, const std::array<int, 3>& nodes) {
    const py::ssize_t d = sizeof(double);
    return OwnedArray(std::move(values), {nodes[0], nodes[1], nodes[2], 3},
                      {3 * d, 3 * d * nodes[0], 3 * d * nodes[0] * nodes[1], d});
}

namespace {

// A read-only array over memory of the run, which the array keeps alive.
template <class T>
py::array RunArray(const std::shared_ptr<const SensorRun>& run, const T* data,
                   std::vector<py::ssize_t> shape) {
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t stride = sizeof(T);
    // Works out row-major strides from the last axis back: doubles of shape (3, 5, 2) get 80, 16
    // and 8 bytes. The test and decrement in one step let the unsigned index reach 0 and stop
    // without wrapping.
    for (std::size_t d = shape.size(); d-- > 0;) {
        strides[d] = stride;
        stride *= shape[d];
    }
    // The capsule holds its own shared pointer to the run, so the data stays valid even after the
    // Python Run object is gone.
    const py::capsule owner(new std::shared_ptr<const SensorRun>(run), [](void* p) {
        delete static_cast<std::shared_ptr<const SensorRun>*>(p);
    });
    py::array array(py::dtype::of<T>(), std::move(shape), std::move(strides), data, owner);
    // The memory belongs to a const run and is shared by every view of it, so a write through one
    // array would change the others.
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

py::array AnglesOf(const PyRun& r) {
    const SensorRun& run = *r.run;
    const std::vector<py::ssize_t> shape{run.mesh.rows, run.mesh.cols};
    // RunArray takes the element type from the pointer, so the choice of memory also sets the
    // dtype.
    if (run.model == Model::kExact) return RunArray(r.run, run.exact.grid.block.get(), shape);
    return RunArray(r.run, run.angles.data(), shape);
}

py::object CellCurrentDensityOf(const PyRun& r) {
    const SensorRun& run = *r.run;
    // An empty density means that there is no current flow to show, and None says so more plainly
    // than an array of no size.
    if (run.current_density.empty()) return py::none();
    // Cells lie between nodes, so there is one fewer along each side: 5 x 9 nodes give the shape
    // (4, 8, 2).
    return RunArray(r.run, run.current_density.data(), {run.mesh.rows - 1, run.mesh.cols - 1, 2});
}

py::object CurrentDensityOf(const PyRun& r) {
    const SensorRun& run = *r.run;
    if (run.current_density.empty()) return py::none();
    // The run does not store the mean per node, so there is nothing to view. The array owns its
    // memory and is filled before it is made read-only.
    py::array_t<double> nodes({run.mesh.rows, run.mesh.cols, 2});
    const std::vector<double> values = NodalCurrentDensity(run.mesh, run.current_density);
    std::copy(values.begin(), values.end(), nodes.mutable_data());
    nodes.attr("setflags")(py::arg("write") = false);
    return nodes;
}

py::array MagnetizationArray(const PyRun& r) {
    const SensorRun& run = *r.run;
    const bool physical = run.model == Model::kPhysical;
    // The bool counts as 1 or 0 in the subtraction. With 5 rows and 9 columns the physical model
    // gives 8 x 4 x 1 cells, and the exact model keeps 9 x 5 x 1 points. Columns come first
    // because they run along x.
    const std::array<int, 3> nodes{run.mesh.cols - physical, run.mesh.rows - physical, 1};
    return FieldArray(MagnetizationOfRun(run), nodes);
}

// The model is checked before the field is read, so a micromagnetic design gets this explanation
// whatever field came with it.
PyRun RunDesign(const PyDesign& d, const py::object& field) {
    const SensorDesign design = d.design;
    if (design.model == Model::kMicromagnetic) {
        throw py::value_error(
            "a micromagnetic design's state follows the path of its field, so it runs as a "
            "curve: transfer_curve and metrics take it");
    }
    // No field means 0 without any reading of text. "--field" is the name that a refusal shows.
    const double value = field.is_none() ? 0.0 : FieldOf(design.model, field, "--field");
    auto run = std::make_shared<SensorRun>();
    {
        // FieldOf needs the GIL, so it runs before this block. The block ends before the return,
        // so the GIL is held again when the result goes back to Python.
        const py::gil_scoped_release release;
        *run = RunSensor(design, value);
    }
    return {design, std::move(run)};
}

std::string RunRepr(const PyRun& r) {
    const SensorRun& run = *r.run;
    // Only the physical model's resistance is followed by "ohm", since the exact model counts in
    // units of its own.
    return "<velmorin.Run of the " + std::string(ModelName(run.model)) + " model, " +
           std::to_string(run.mesh.rows) + " x " + std::to_string(run.mesh.cols) +
           " nodes, field " + ShortestText(run.field) + ", resistance " +
           ShortestText(run.resistance) + (run.model == Model::kPhysical ? " ohm" : "") + " by " +
           std::string(MethodName(r.design.Method())) + ">";
}

}  // namespace

// angles and cell_current_density are views and cost little to read. current_density and m are
// computed afresh at every access, so callers that use them repeatedly should keep the array.
void DefineRuns(py::module_& m) {
    py::class_<PyRun>(m, "Run",
                      "One run of a design at one field (velmorin.run). Arrays are read-only "
                      "views of the run; copy them to change them.")
        .def_property_readonly("model",
                               [](const PyRun& r) { return std::string(ModelName(r.run->model)); })
        .def_property_readonly(
            "method", [](const PyRun& r) { return std::string(MethodName(r.design.Method())); },
            "How the resistance was found: 'bounds' or 'current'.")
        .def_property_readonly("design", [](const PyRun& r) { return PyDesign{r.design}; })
        .def_property_readonly(
            "field", [](const PyRun& r) { return r.run->field; },
            "The field, a fraction of full field (the exact model's single, widened).")
        .def_property_readonly(
            "resistance", [](const PyRun& r) { return r.run->resistance; },
            "Ohms in the physical model; the exact model's units (base) in the exact model.")
        .def_property_readonly("angles", &AnglesOf,
                               "Magnetization angles in radians, rows x cols, row 0 the "
                               "air-bearing edge where the field enters: float32 (the exact "
                               "model's grid of singles) or float64 (the physical model).")
        .def_property_readonly(
            "current_density", &CurrentDensityOf,
            "(Jx, Jy) per node at a sense current of 1 mA, shape (rows, cols, 2), on the grid "
            "of `angles`: the mean of cell_current_density over the cells around each node. "
            "A/m^2 in the physical model. None when the resistance is by the bounds.")
        .def_property_readonly(
            "cell_current_density", &CellCurrentDensityOf,
            "(Jx, Jy) per cell at a sense current of 1 mA, shape (rows - 1, cols - 1, 2), as "
            "current flow computes it: the cells lie between the nodes of `angles`. None when "
            "the resistance is by the bounds.")
        .def_property_readonly(
            "m", &MagnetizationArray,
            "The magnetization as its OVF file holds it, shape (nx, ny, 1, 3), x (the track, "
            "columns) first: in the physical model on the cells of the element, nx = cols - 1, "
            "ny = rows - 1, each cell's m the direction of the mean of (cos, sin, 0) over its four "
            "corners, a unit vector, as the current flow takes it (the mesh of "
            "cell_current_density); in the exact model (cos, sin, 0) at each point of "
            "its grid, cells of unit size.")
        .def_property_readonly(
            "cell_size",
            [](const PyRun& r) { return py::make_tuple(r.run->mesh.hx, r.run->mesh.hy); },
            "(hx, hy): the spacing of the nodes along x (columns) and y (rows), in metres; "
            "(1.0, 1.0) in the exact model.")
        .def_property_readonly(
            "converged", [](const PyRun& r) { return r.run->converged; },
            "Whether current flow reached its tolerance (always True with the bounds).")
        .def("__repr__", &RunRepr);

    // The default is None, which RunDesign turns into 0, so an explicit None and a missing field
    // do the same.
    m.def("run", &RunDesign, py::arg("design"), py::arg("field") = py::none(),
          "Runs the design at one field (default 0): from 0 to 1 in the exact model (the single "
          "nearest, as --field reads it), from -1 to 1 in the physical model.");
}

}  // namespace velmorin::python

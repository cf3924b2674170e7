// velmorin.transfer_curve and velmorin.Curve: a design's resistance at many
// fields.
#include <pybind11/numpy.h>

#include <optional>
#include <string>
#include <vector>

#include "python/definitions.h"
#include "python/designs.h"
#include "python/runs.h"
#include "python/values.h"

namespace velmorin::python {
namespace {

// Computes a design's resistance over a series of fields and hands the result to Python as a
// Curve. CurveOfDesign chooses the way: a micromagnetic design goes to LoopOfDesign, which can
// follow the design's own path, while the other models need fields from the caller. FieldsOf reads
// those fields before any run starts. The runs happen without the GIL, and their points are copied
// into NumPy arrays once it is held again. This struct carries the arrays, and its state members
// stay None unless the micromagnetic route fills them.
struct PyCurve {
    Model model = Model::kExact;
    ResistanceMethod method = ResistanceMethod::kBounds;
    py::array_t<double> fields;
    py::array_t<double> resistances;
    // Starts true and is combined with each point's flag, so a curve without points counts as
    // converged.
    bool converged = true;
    // A micromagnetic curve's states: each point's branch, <m>, energy and
    // whether it settled; with states=True its magnetization. None for the
    // other models.
    py::object branches = py::none();
    py::object mean_m = py::none();
    py::object energies = py::none();
    py::object settled = py::none();
    // Stays None for a micromagnetic curve too unless states was asked for, since it holds three
    // numbers per cell and point.
    py::object m = py::none();
};

// Reads any iterable into numbers, keeping order and duplicates; an empty one gives an empty
// vector. The model is passed on to FieldOf because it decides how a field is read.
std::vector<double> FieldsOf(Model model, const py::object& fields) {
    const std::string what = "transfer_curve() argument 'fields'";
    // Both types can be iterated, so without this test the text "100" would be taken as the three
    // fields 1, 0 and 0.
    if (py::isinstance<py::str>(fields) || py::isinstance<py::bytes>(fields))
        throw py::type_error(what + " must be a sequence of fields, not " + TypeName(fields));
    if (py::isinstance<py::array>(fields)) {
        const auto array = py::reinterpret_borrow<py::array>(fields);
        // Iterating over a two-dimensional array would yield its rows, and one without dimensions
        // cannot be iterated, so the shape is reported here in clearer words.
        if (array.ndim() != 1) {
            throw py::value_error(what + " must be one-dimensional, not of " +
                                  std::to_string(array.ndim()) + " dimensions");
        }
    }
    PyObject* iterator = PyObject_GetIter(fields.ptr());
    if (iterator == nullptr) {
        // Python's own error must be cleared before another is thrown in its place.
        PyErr_Clear();
        throw py::type_error(what + " must be a sequence of fields, not " + TypeName(fields));
    }
    // PyObject_GetIter returns a new reference; stealing it hands ownership to items, which
    // releases it even if FieldOf throws.
    const py::iterator items = py::reinterpret_steal<py::iterator>(iterator);
    std::vector<double> values;
    for (const py::handle item : items) {
        // The count of values read so far is the index of the current item, so a bad third field
        // is reported as fields[2].
        const std::string name = "fields[" + std::to_string(values.size()) + "]";
        values.push_back(FieldOf(model, item, name));
    }
    return values;
}

// Every state of the loop, (points, nx, ny, 1, 3), x first, as each state's
// field file.
py::array_t<double> StatesArray(const micromagnetic::SensorLoop& loop) {
    const auto n = static_cast<py::ssize_t>(loop.points.size());
    const micromagnetic::ElementMesh& mesh = loop.mesh;
    py::array_t<double> m(
        {n, py::ssize_t{mesh.nx}, py::ssize_t{mesh.ny}, py::ssize_t{1}, py::ssize_t{3}});
    auto out = m.mutable_unchecked<5>();
    for (py::ssize_t k = 0; k < n; ++k) {
        // Needs one stored state per point, so it may be called only for a loop that was run with
        // states on.
        const magnetics::VectorField& state = loop.states[static_cast<std::size_t>(k)];
        for (int iy = 0; iy < mesh.ny; ++iy) {
            for (int ix = 0; ix < mesh.nx; ++ix) {
                // The state's cells lie row by row with x running fastest, while the array is
                // indexed x first. With nx = 4, the cell ix = 1, iy = 2 is number 2 * 4 + 1 = 9.
                const std::size_t i = static_cast<std::size_t>(iy) * mesh.nx + ix;
                out(k, ix, iy, 0, 0) = state.x[i];
                out(k, ix, iy, 0, 1) = state.y[i];
                out(k, ix, iy, 0, 2) = state.z[i];
            }
        }
    }
    return m;
}

// A micromagnetic design's curve along its own path, or along `fields`.
PyCurve LoopOfDesign(const SensorDesign& design, const py::object& fields_given, bool states) {
    // No fields and an empty list are different requests: without fields the design's own path is
    // run, while an empty list runs nothing and gives arrays of length zero.
    const std::optional<std::vector<double>> fields =
        fields_given.is_none() ? std::nullopt : std::optional(FieldsOf(design.model, fields_given));
    bool interrupted = false;
    // Called from the run while the GIL is released, so it takes the GIL before asking Python
    // about signals such as Ctrl-C. The flag is never reset, so after an interrupt every later
    // call also returns false.
    const EachState each = [&interrupted](int, const micromagnetic::StatePoint&) {
        const py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) interrupted = true;
        return !interrupted;
    };
    micromagnetic::SensorLoop loop;
    if (!fields || !fields->empty()) {
        // The release is confined to this block. The GIL is held again before the exception is
        // thrown and the arrays are made, both of which need it.
        const py::gil_scoped_release release;
        loop = fields ? RunDesignPath(design, *fields, each, nullptr, states)
                      : RunDesignLoop(design, each, nullptr, states);
    }
    // PyErr_CheckSignals has left the Python exception set, and error_already_set picks it up. The
    // partial loop is dropped rather than returned as a shorter curve.
    if (interrupted) throw py::error_already_set();
    PyCurve result;
    result.model = design.model;
    result.method = design.Method();
    const auto n = static_cast<py::ssize_t>(loop.points.size());
    result.fields = py::array_t<double>(n);
    result.resistances = py::array_t<double>(n);
    py::array_t<double> energies(n);
    py::array_t<bool> settled(n);
    // One row per point with the x, y and z means, in the same order as the other arrays.
    py::array_t<double> mean({n, py::ssize_t{3}});
    py::list branches;
    auto f = result.fields.mutable_unchecked<1>();
    auto r = result.resistances.mutable_unchecked<1>();
    auto e = energies.mutable_unchecked<1>();
    auto s = settled.mutable_unchecked<1>();
    auto mm = mean.mutable_unchecked<2>();
    for (py::ssize_t k = 0; k < n; ++k) {
        const micromagnetic::StatePoint& p = loop.points[static_cast<std::size_t>(k)];
        f(k) = p.field;
        r(k) = p.resistance_ohm;
        e(k) = p.energy;
        s(k) = p.settled;
        mm(k, 0) = p.mean.x;
        mm(k, 1) = p.mean.y;
        mm(k, 2) = p.mean.z;
        branches.append(p.branch == magnetics::Branch::kUp ? "up" : "down");
        // A single point that did not converge marks the whole curve; settled is kept point by
        // point instead.
        result.converged = result.converged && p.converged;
    }
    result.branches = branches;
    result.mean_m = mean;
    result.energies = energies;
    result.settled = settled;
    if (states) result.m = StatesArray(loop);
    return result;
}

// For the exact and physical models the states argument has no effect, and the state members stay
// None.
PyCurve CurveOfDesign(const PyDesign& d, const py::object& fields_given, bool states) {
    // A local copy, so the run without the GIL reads its own design and not the one held by the
    // Python object.
    const SensorDesign design = d.design;
    if (design.model == Model::kMicromagnetic) return LoopOfDesign(design, fields_given, states);
    if (fields_given.is_none()) {
        throw py::type_error(
            "transfer_curve() argument 'fields' must be a sequence of fields, not NoneType: a "
            "design of the exact or the physical model needs them");
    }
    const std::vector<double> fields = FieldsOf(design.model, fields_given);
    PyCurve result;
    result.model = design.model;
    result.method = design.Method();
    // An empty list skips the run and gives a curve without points, the same outcome as on the
    // micromagnetic route.
    const SensorCurve curve =
        fields.empty() ? SensorCurve{} : WithoutGil([&](const EachPoint& each) {
            return RunSensorCurve(design, fields, each);
        });
    const auto n = static_cast<py::ssize_t>(curve.points.size());
    result.fields = py::array_t<double>(n);
    result.resistances = py::array_t<double>(n);
    auto f = result.fields.mutable_unchecked<1>();
    auto r = result.resistances.mutable_unchecked<1>();
    for (py::ssize_t k = 0; k < n; ++k) {
        f(k) = curve.points[k].field;
        r(k) = curve.points[k].resistance;
    }
    result.converged = curve.Converged();
    return result;
}

}  // namespace

void DefineCurves(py::module_& m) {
    // No constructor is bound, so Python gets a Curve only from transfer_curve. The attributes
    // cannot be reassigned, but each access returns the same array object, not a copy: writing
    // into c.fields changes what the curve shows afterwards, also when it is unpacked.
    py::class_<PyCurve>(m, "Curve",
                        "A transfer curve (velmorin.transfer_curve): fields and resistances, "
                        "which it also unpacks into: fields, r = transfer_curve(d, h).")
        .def_readonly("fields", &PyCurve::fields, "The fields run (float64).")
        .def_readonly("resistances", &PyCurve::resistances,
                      "The resistance at each field (float64), ohms in the physical model.")
        .def_readonly("converged", &PyCurve::converged)
        .def_readonly("branches", &PyCurve::branches,
                      "A micromagnetic curve: each point's branch, 'up' or 'down' (None for the "
                      "other models).")
        .def_readonly("mean_m", &PyCurve::mean_m,
                      "A micromagnetic curve: <m> of each state, (points, 3).")
        .def_readonly("energies", &PyCurve::energies,
                      "A micromagnetic curve: each state's total energy, J.")
        .def_readonly("settled", &PyCurve::settled,
                      "A micromagnetic curve: whether each state settled (bool).")
        .def_readonly("m", &PyCurve::m,
                      "A micromagnetic curve run with states=True: each state's magnetization, "
                      "(points, nx, ny, 1, 3), x first, as discretisedfield holds a field.")
        .def_property_readonly("model",
                               [](const PyCurve& c) { return std::string(ModelName(c.model)); })
        .def_property_readonly("method",
                               [](const PyCurve& c) { return std::string(MethodName(c.method)); })
        .def("__len__", [](const PyCurve& c) { return c.fields.size(); })
        .def("__iter__",
             [](const PyCurve& c) { return py::iter(py::make_tuple(c.fields, c.resistances)); })
        .def("__repr__", [](const PyCurve& c) {
            return "<velmorin.Curve of " + std::to_string(c.fields.size()) + " fields, " +
                   std::string(ModelName(c.model)) + " model>";
        });

    // states can be given only by name, so a call cannot switch on the large magnetization array
    // with a stray positional value.
    m.def("transfer_curve", &CurveOfDesign, py::arg("design"), py::arg("fields") = py::none(),
          py::kw_only(), py::arg("states") = false,
          "The design's resistance at each of `fields` (a sequence or 1-D array), in order. A "
          "micromagnetic design runs its own path (from_, to, points, branches) without "
          "`fields`, else the path through `fields` (A/m, or texts with units), each state "
          "relaxed from the one before; its fields are in A/m, and states=True keeps every "
          "state's magnetization (Curve.m).");
}

}  // namespace velmorin::python

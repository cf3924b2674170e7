// velmorin.resistance and velmorin.Resistance: the resistance of a
// magnetization given cell by cell (an array or an OVF file) by current flow
// through its cells, as velmorin-cli resistance computes it.
#include <pybind11/numpy.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "conduction/current_flow.h"
#include "export/field_resistance.h"
#include "python/definitions.h"
#include "python/designs.h"
#include "python/runs.h"
#include "python/values.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::python {
namespace {

// ResistanceOf fills both members together. The flow's density is a flat list, and only the grid's
// cell counts give it the shape that current_density hands to FieldArray.
struct PyResistance {
    MagnetizationFlow flow;
    CellGrid grid;
};

// Decides which way ResistanceOf reads m. Anything that is not a path by this test is tried as an
// array, so lists of numbers go that way too.
bool IsPath(py::handle value) {
    return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
           py::hasattr(value, "__fspath__");
}

// The cell sizes of an array's magnetization: three numbers, metres.
std::array<double, 3> CellOf(py::handle cell) {
    // Builds the exception and leaves the throw to the caller, so every refusal below has the same
    // wording.
    const auto refuse = [&] {
        return py::type_error("resistance() argument 'cell' must be (dx, dy, dz) in metres, not " +
                              TypeName(cell));
    };
    // None is the default of cell, so an array passed without its cell sizes is refused here. A
    // str has to be named because Python counts it as a sequence, and one of three characters
    // would pass the length check.
    if (cell.is_none() || !py::isinstance<py::sequence>(cell) || py::isinstance<py::str>(cell))
        throw refuse();
    const py::sequence sizes = py::reinterpret_borrow<py::sequence>(cell);
    if (sizes.size() != 3) throw refuse();
    std::array<double, 3> out{};
    for (int a = 0; a < 3; ++a) {
        const py::object v = sizes[a];
        // Python's bool is a kind of int, so without this test True would be read as a size of 1
        // metre.
        if (PyBool_Check(v.ptr()) || py::isinstance<py::str>(v)) throw refuse();
        out[a] = PyFloat_AsDouble(v.ptr());
        // PyFloat_AsDouble returns -1.0 both for the number -1 and for a failure, and only the
        // pending Python error tells them apart. That error is cleared before the shared TypeError
        // takes its place. A real -1 passes, since the sign is not judged here.
        if (out[a] == -1.0 && PyErr_Occurred() != nullptr) {
            PyErr_Clear();
            throw refuse();
        }
    }
    return out;
}

// An array (nx, ny, nz, 3) in the field file's order.
std::vector<double> ValuesOfArray(const py::object& m, std::array<int, 3>& nodes) {
    // Lists, integers and singles are converted to double here. A failed conversion gives an empty
    // array and not an exception, hence the test that follows.
    const auto array = py::array_t<double, py::array::forcecast>::ensure(m);
    if (!array) {
        PyErr_Clear();
        throw py::type_error(
            "resistance() argument 'm' must be an array (nx, ny, nz, 3) or a "
            "path, not " +
            TypeName(m));
    }
    // The number of axes is tested first because shape(3) throws on an array with fewer than four.
    if (array.ndim() != 4 || array.shape(3) != 3) {
        std::string shape;
        for (py::ssize_t d = 0; d < array.ndim(); ++d)
            shape += (d == 0 ? "" : ", ") + std::to_string(array.shape(d));
        throw py::value_error("m must have the shape (nx, ny, nz, 3), not (" + shape + ")");
    }
    for (int a = 0; a < 3; ++a) {
        // The bound is tested on the wide type before the cast, so a very long axis cannot wrap
        // round when it is narrowed to int.
        if (array.shape(a) > kMaxCellsPerSide * py::ssize_t{1024})
            throw py::value_error("m has too many cells");
        nodes[a] = static_cast<int>(array.shape(a));
    }
    const auto v = array.unchecked<4>();
    // The cast makes the whole product std::size_t, since two int counts multiplied first could
    // overflow.
    std::vector<double> values(3 * static_cast<std::size_t>(nodes[0]) * nodes[1] * nodes[2]);
    std::size_t at = 0;
    // x runs fastest after the component, so m[i, j, k, c] lands at 3 * (i + nx * (j + ny * k)) +
    // c. With nx = 4 and ny = 2, m[1, 1, 0, 2] goes to 3 * 5 + 2 = 17. FieldArray's strides assume
    // the same order, so the two must change together. The accessor goes by index, so the memory
    // order of the caller's array does not matter.
    for (py::ssize_t k = 0; k < nodes[2]; ++k) {
        for (py::ssize_t j = 0; j < nodes[1]; ++j) {
            for (py::ssize_t i = 0; i < nodes[0]; ++i) {
                for (py::ssize_t c = 0; c < 3; ++c) {
                    const double x = v(i, j, k, c);
                    // NaN and infinity stop the copy at the first cell that has one. The message
                    // names the cell but not the component.
                    if (!std::isfinite(x))
                        throw py::value_error("m[" + std::to_string(i) + ", " + std::to_string(j) +
                                              ", " + std::to_string(k) + "] is not finite");
                    values[at++] = x;
                }
            }
        }
    }
    return values;
}

// The keywords, the film and current_along are checked before m is touched, so a mistake there
// costs no file read. The file and the array branch then both leave a grid and a flat list of
// values in the same order, and one flow computation serves both.
PyResistance ResistanceOf(const py::object& m, const py::object& cell,
                          const std::string& current_along, const py::kwargs& keywords) {
    DesignReader reader;
    for (const auto& [key, value] : keywords) {
        const std::string keyword = py::str(key);
        const DesignParameterForm* form = FormOfKeyword(keyword);
        // The null test has to come first because the search reads form->key. A real design
        // parameter outside kFilmKeys gets the same TypeError as an unknown word.
        if (form == nullptr || std::find(std::begin(kFilmKeys), std::end(kFilmKeys), form->key) ==
                                   std::end(kFilmKeys)) {
            throw py::type_error("resistance() got an unexpected keyword argument " +
                                 QuotedText(keyword));
        }
        SetParameter(reader, *form, value, "resistance() argument " + QuotedText(keyword));
    }
    // The film is read only after the loop, when every keyword has reached the reader.
    const Checked<SensorDesign> film_design = reader.FilmDesign(OptionName);
    if (!film_design.ok()) throw py::value_error(film_design.Reason());
    const Film film = FilmOf(film_design.Value().Physical());
    if (current_along != "x" && current_along != "y") {
        throw py::value_error("resistance() argument 'current_along' must be 'x' or 'y', not " +
                              QuotedText(current_along));
    }
    // Only "x" and "y" get past the check above, so the other case here is surely "x".
    const ContactSides contacts =
        current_along == "y" ? ContactSides::kYEnds : ContactSides::kXEnds;

    PyResistance result;
    std::vector<double> values;
    if (IsPath(m)) {
        if (!cell.is_none()) {
            throw py::type_error(
                "resistance() takes 'cell' with an array only; a file gives its own cells");
        }
        // The path is taken from the Python object while the GIL is still held, because the read
        // below runs without it.
        const std::string file = PathOf(m);
        OvfFileFailure failure;
        // The release lasts only as long as the lambda, so the GIL is held again before any
        // exception is raised. The failure is declared outside so that its details outlive the
        // read.
        Checked<OvfField> read = [&] {
            const py::gil_scoped_release release;
            return ReadOvfFile(file, kOvfMaxValues, &failure);
        }();
        const std::string named = QuotedText(file, kShownNameCharacters);
        // A failure of the file itself becomes an OSError with its error code, while content that
        // is refused falls to the ValueError on the next line.
        if (!read.ok() && failure.file) RaiseOsError(failure.error, named + " " + read.Reason(), m);
        if (!read.ok()) throw py::value_error(named + " " + read.Reason());
        // The grid has to be taken before the values are moved out of the read field below.
        const Checked<CellGrid> grid = MagnetizationGrid(read.Value());
        if (!grid.ok()) throw py::value_error(named + ": " + grid.Reason());
        result.grid = grid.Value();
        values = std::move(read.Value().values);
    } else {
        result.grid.cells = {};
        // The cell counts are filled in here and the sizes on the next line, and CheckCellGrid
        // needs both. If m and cell are both wrong, the error about m is the one raised.
        values = ValuesOfArray(m, result.grid.cells);
        result.grid.size = CellOf(cell);
        if (const Checked<void> fits = CheckCellGrid(result.grid); !fits.ok())
            throw py::value_error("m: " + fits.Reason());
    }
    // The flow works on the copied values and on C++ data alone, so the GIL can be released, and
    // another Python thread that writes to m meanwhile cannot change the result.
    Checked<MagnetizationFlow> flow = [&] {
        const py::gil_scoped_release release;
        return ResistanceOfCells(result.grid, values, film, contacts, true);
    }();
    if (!flow.ok()) throw py::value_error(flow.Reason());
    result.flow = std::move(flow.Value());
    // Flow that missed its tolerance is a warning and not an error. The result is still returned,
    // and its converged property keeps the fact for later.
    if (!result.flow.converged) Warn(UnconvergedText(""));
    return result;
}

}  // namespace

// Each property builds a new Python object from the stored result. For current_density this copies
// the whole density at every access, so code that reads it in a loop should keep the array in a
// variable.
void DefineResistance(py::module_& m) {
    py::class_<PyResistance>(m, "Resistance",
                             "The resistance of a magnetization by current flow "
                             "(velmorin.resistance).")
        .def_property_readonly(
            "resistance", [](const PyResistance& r) { return r.flow.resistance_ohm; },
            "Ohms between the two contacts, the layers side by side.")
        .def_property_readonly(
            "current_density",
            [](const PyResistance& r) { return FieldArray(r.flow.density, r.grid.cells); },
            "(Jx, Jy, Jz = 0) per cell at a sense current of 1 mA, A/m^2, shape (nx, ny, nz, 3) "
            "on the cells of m; zero where m is zero.")
        .def_property_readonly(
            "layer_resistances",
            [](const PyResistance& r) {
                // The number of layers is known only at run time, so the values are gathered in a
                // list and then frozen as a tuple.
                py::list ohms;
                for (const double ohm : r.flow.layer_ohm)
                    ohms.append(ohm);
                return py::tuple(ohms);
            },
            "Each layer's own resistance (0 where no conducting path crosses it).")
        .def_property_readonly(
            "mean_m",
            [](const PyResistance& r) {
                return py::make_tuple(r.flow.mean_m[0], r.flow.mean_m[1], r.flow.mean_m[2]);
            },
            "The mean direction of m over the cells where it is not zero.")
        .def_property_readonly(
            "cell",
            [](const PyResistance& r) {
                return py::make_tuple(r.grid.size[0], r.grid.size[1], r.grid.size[2]);
            },
            "(dx, dy, dz) in metres.")
        .def_property_readonly(
            "converged", [](const PyResistance& r) { return r.flow.converged; },
            "Whether every layer's current flow reached its tolerance.")
        .def("__repr__", [](const PyResistance& r) {
            return "<velmorin.Resistance " + ShortestText(r.flow.resistance_ohm) + " ohm of " +
                   std::to_string(r.grid.cells[0]) + " x " + std::to_string(r.grid.cells[1]) +
                   " x " + std::to_string(r.grid.cells[2]) + " cells>";
        });
    // ResistanceOf receives the film's parameters through its kwargs, which is why they are
    // missing from the arguments named here. cell defaults to None so that a file can be given
    // alone, and current_along cannot be given by position.
    m.def("resistance", &ResistanceOf, py::arg("m"), py::arg("cell") = py::none(), py::kw_only(),
          py::arg("current_along") = "x",
          "The resistance of a magnetization by current flow through its cells, as velmorin-cli "
          "resistance computes it: m an array (nx, ny, nz, 3), x first (discretisedfield's "
          "order), with cell=(dx, dy, dz) in metres, or the path of an OVF file (its cells its "
          "own). Only m's direction counts; cells where m is zero do not conduct; the layers "
          "along z conduct side by side, joined only at the contacts. The film and barber "
          "poles by keyword as Design takes them: resistivity, amr_ratio, current_angle, "
          "stripe_angle, stripe_pitch, stripe_width, stripe_ratio (angles counterclockwise "
          "from the current's direction). current_along: 'x' (contacts at the two x ends) or "
          "'y'. Returns a Resistance: its resistance in ohms and the current density on the "
          "same cells. ValueError for a file or array that is refused or no conducting path "
          "between the contacts; OSError for a file that cannot be read.");
}

}  // namespace velmorin::python

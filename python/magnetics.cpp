// velmorin.relax, velmorin.evolve and velmorin.loop: the micromagnetic
// engine's static states, dynamics and hysteresis loops of a film given by
// keyword as velmorin-cli relax, evolve and loop take it (design/
// magnetic_film.h), and velmorin.demag_tensor, Newell's tensor for checks.
//
// The film's keywords are the options' names with "_" for "-" (track_width,
// cells, ms, easy_axis, bias_field, ...), each value a str read as the
// option's text, units included ("800 kA/m", "3 nm"), or a bare int or float
// in SI units as every keyword of the module takes it (values.h TextInSI):
// lengths in m, Ms and fields in A/m, exchange in J/m, anisotropy in J/m³,
// angles in rad, times in s (ms=8e5 is --ms '8e5 A/m'). A vector (a field,
// the easy axis, a direction, the cells) is a sequence of numbers, in SI
// units too, or with its unit as the last item ((-24.6e-3, 4.3e-3, 0, "T"));
// a direction as a vector and the cells have no unit. The start state is an array (nx, ny,
// 1, 3) or an OVF file's path (start=), or a direction (initial=). m comes
// back as a read-only array (nx, ny, 1, 3), x first, as discretisedfield
// holds a field. Bad values raise ValueError with the command line's words.
// The work runs without the GIL; Ctrl+C stops it between steps with
// KeyboardInterrupt.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "design/magnetic_film.h"
#include "export/magnetics_files.h"
#include "export/ovf_reader.h"
#include "magnetics/engine.h"
#include "python/definitions.h"
#include "python/runs.h"
#include "python/values.h"
#include "support/message_text.h"
#include "support/resource_pool.h"

namespace velmorin::python {
namespace {

using magnetics::Vec3;

constexpr std::size_t kCellsPerThread = 32768;

// The command line's limits of --points (loop) and --max-steps.
constexpr int kMaxLoopPoints = 100000;
constexpr int kMaxSteps = 100000000;

// max_steps as the command line reads --max-steps: an int from 1 to
// kMaxSteps, or ValueError in its words.
long StepsOf(py::handle value, const std::string& function) {
    return WholeOf(value, 1, kMaxSteps, "--max-steps", function + "() argument 'max_steps'");
}

std::string OptionOf(std::string_view name) {
    return OptionName(name);
}

// A value for a vector parameter: a str as it is, a number as its text, a
// sequence of numbers joined by commas (a str last: their unit).
std::string VectorText(py::handle value, const std::string& what) {
    if (py::isinstance<py::str>(value) || !py::isinstance<py::sequence>(value))
        return TextOfValue(value, what);
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const py::handle item = items[k];
        if (k + 1 == items.size() && k > 0 && py::isinstance<py::str>(item)) {
            text += " " + item.cast<std::string>();
            break;
        }
        if (py::isinstance<py::str>(item)) {
            throw py::type_error(what + " must be numbers, not " + TypeName(item));
        }
        text += (k == 0 ? "" : ",") + TextOfValue(item, what);
    }
    return text;
}

// A str, or a sequence of numbers whose last item is a str (their unit).
bool CarriesUnit(py::handle value) {
    if (py::isinstance<py::str>(value)) return true;
    if (!py::isinstance<py::sequence>(value)) return false;
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    return items.size() > 1 && py::isinstance<py::str>(items[items.size() - 1]);
}

// The text an option reads for a Python value (a vector's as VectorText):
// as given where it carries its unit or `si` is none (the cells, a
// direction as a vector), else a bare number in the SI unit of `si`.
SIText OptionText(py::handle value, std::optional<DesignKey> si, bool vector,
                  const std::string& what) {
    const std::string given = vector ? VectorText(value, what) : TextOfValue(value, what);
    if (!si || CarriesUnit(value)) return {given, given};
    return TextInSI(*si, value, given);
}

// An angle or a direction: a bare number in rad, a vector with no unit.
SIText DirectionText(py::handle value, const std::string& what) {
    const bool vector = !py::isinstance<py::str>(value) && py::isinstance<py::sequence>(value);
    return OptionText(value, vector ? std::nullopt : std::optional(DesignKey::kFieldAngle), true,
                      what);
}

// A time: a bare number in s.
SIText TimeText(py::handle value, const std::string& what) {
    const std::string given = TextOfValue(value, what);
    if (py::isinstance<py::str>(value)) return {given, given};
    return {given + " s", given + " s"};
}

// The design parameter whose SI unit the film's parameter takes a bare
// number in, none for the counts of cells.
std::optional<DesignKey> SIKeyOf(MagneticKey key) {
    switch (key) {
        case MagneticKey::kTrackWidth:
            return DesignKey::kTrackWidth;
        case MagneticKey::kStripeHeight:
            return DesignKey::kStripeHeight;
        case MagneticKey::kThickness:
            return DesignKey::kThickness;
        case MagneticKey::kCell:
            return DesignKey::kCell;
        case MagneticKey::kCells:
            return std::nullopt;
        case MagneticKey::kMs:
            return DesignKey::kMs;
        case MagneticKey::kExchange:
            return DesignKey::kExchange;
        case MagneticKey::kAnisotropy:
            return DesignKey::kAnisotropy;
        case MagneticKey::kEasyAxis:
            return DesignKey::kEasyAxis;
        case MagneticKey::kDamping:
            return DesignKey::kDamping;
        case MagneticKey::kField:
        case MagneticKey::kBiasField:
            return DesignKey::kBiasField;
    }
    return std::nullopt;
}

bool IsVector(MagneticKey key) {
    return key == MagneticKey::kCells || key == MagneticKey::kEasyAxis ||
           key == MagneticKey::kField || key == MagneticKey::kBiasField;
}

struct Setup {
    MagneticInputs inputs;
    magnetics::Film film;
    int threads = 1;
};

// The film of the keywords, all of them the film's (others raise TypeError).
Setup FilmOf(const std::string& function, const py::kwargs& keywords, bool applied) {
    Setup s;
    bool cell = false, cells = false;
    for (const auto& [key, value] : keywords) {
        const std::string keyword = key.cast<std::string>();
        std::string name = keyword;
        std::replace(name.begin(), name.end(), '_', '-');
        const MagneticParameterForm* form =
            keyword.find('-') == std::string::npos ? FindMagneticParameter(name) : nullptr;
        if (form == nullptr || (!applied && form->key == MagneticKey::kField)) {
            throw py::type_error(function + "() got an unexpected keyword argument '" + keyword +
                                 "'");
        }
        const std::string what = function + "() argument '" + keyword + "'";
        const bool direction_vector = form->key == MagneticKey::kEasyAxis &&
                                      !py::isinstance<py::str>(value) &&
                                      py::isinstance<py::sequence>(value);
        const SIText text = OptionText(value, direction_vector ? std::nullopt : SIKeyOf(form->key),
                                       IsVector(form->key), what);
        const std::string problem = SetMagneticParameter(s.inputs, form->key, text.read);
        if (!problem.empty()) {
            throw py::value_error(OptionOf(form->name) + " " + QuotedText(text.shown) + " " +
                                  problem);
        }
        cell = cell || form->key == MagneticKey::kCell;
        cells = cells || form->key == MagneticKey::kCells;
    }
    if (cell && cells) throw py::value_error("--cell and --cells both give the cells; give one");
    const Checked<magnetics::Film> film = MagneticFilmOf(s.inputs, OptionOf);
    if (!film.ok()) throw py::value_error(film.Reason());
    s.film = film.Value();
    const std::size_t wanted = std::max<std::size_t>(1, s.film.mesh.Cells() / kCellsPerThread);
    s.threads = static_cast<int>(std::min<std::size_t>(wanted, CurrentPool().Cores()));
    return s;
}

// The start state: an array, an OVF file, a direction, or `fallback`.
magnetics::VectorField StartOf(const std::string& function, const magnetics::Film& film,
                               const py::object& start, const py::object& initial, Vec3 fallback) {
    if (!start.is_none() && !initial.is_none()) {
        throw py::value_error("start and initial both give the start state; give one of them");
    }
    if (!initial.is_none()) {
        const SIText text = DirectionText(initial, function + "() argument 'initial'");
        const Checked<Vec3> direction = DirectionFromText(text.read);
        if (!direction.ok())
            throw py::value_error("--initial " + QuotedText(text.shown) + " " + direction.Reason());
        return magnetics::UniformState(film, direction.Value());
    }
    if (start.is_none()) return magnetics::UniformState(film, fallback);
    OvfField field;
    if (py::isinstance<py::str>(start) || py::isinstance<py::bytes>(start) ||
        py::hasattr(start, "__fspath__")) {
        const std::string path = PathOf(start);
        OvfFileFailure failure;
        const Checked<OvfField> read = ReadStartFile(path, film, &failure);
        if (!read.ok()) {
            if (failure.file) RaiseOsError(failure.error, read.Reason(), start);
            throw py::value_error("--start " + QuotedText(path, kShownNameCharacters) + " " +
                                  read.Reason());
        }
        field = read.Value();
    } else {
        const auto array = py::array_t<double, py::array::forcecast>::ensure(start);
        if (!array) {
            PyErr_Clear();
            throw py::type_error(function +
                                 "() argument 'start' must be an array (nx, ny, 1, 3) or a path, "
                                 "not " +
                                 TypeName(start));
        }
        if (array.ndim() != 4 || array.shape(3) != 3) {
            throw py::value_error("start must have the shape (nx, ny, 1, 3)");
        }
        const magnetics::Mesh& mesh = film.mesh;
        field.mesh_unit.push_back('m');  // metres, as the film's
        field.dimension = 3;
        for (int a = 0; a < 3; ++a) {
            if (array.shape(a) > magnetics::kMaxCellsPerSide)
                throw py::value_error("start has too many cells");
            field.nodes[static_cast<std::size_t>(a)] = static_cast<int>(array.shape(a));
        }
        field.step = {mesh.dx, mesh.dy, mesh.dz};
        if (field.nodes[0] == mesh.nx && field.nodes[1] == mesh.ny && field.nodes[2] == 1) {
            const auto v = array.unchecked<4>();
            field.values.resize(3 * mesh.Cells());
            for (int iy = 0; iy < mesh.ny; ++iy) {
                for (int ix = 0; ix < mesh.nx; ++ix) {
                    for (int c = 0; c < 3; ++c) {
                        field.values[3 * (static_cast<std::size_t>(iy) * mesh.nx + ix) +
                                     static_cast<std::size_t>(c)] = v(ix, iy, 0, c);
                    }
                }
            }
        }
        for (const double x : field.values) {
            if (!std::isfinite(x)) throw py::value_error("start holds a value that is no number");
        }
    }
    const Checked<magnetics::VectorField> m = StateFromOvf(field, film);
    if (!m.ok()) throw py::value_error("start " + m.Reason());
    return m.Value();
}

py::array MArray(const magnetics::VectorField& m, const magnetics::Mesh& mesh) {
    std::vector<double> values(3 * m.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        values[3 * i] = m.x[i];
        values[3 * i + 1] = m.y[i];
        values[3 * i + 2] = m.z[i];
    }
    return FieldArray(std::move(values), {mesh.nx, mesh.ny, 1});
}

py::array Array(std::vector<double> values, std::vector<py::ssize_t> shape) {
    auto* owned = new std::vector<double>(std::move(values));
    const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    std::vector<py::ssize_t> strides(shape.size());
    py::ssize_t stride = sizeof(double);
    for (std::size_t d = shape.size(); d-- > 0;) {
        strides[d] = stride;
        stride *= shape[d];
    }
    py::array array(py::dtype::of<double>(), std::move(shape), std::move(strides), owned->data(),
                    owner);
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

// States of a film one after another (x fastest within each) as a read-only
// array (states, nx, ny, 1, 3) over them.
py::object StatesArray(std::vector<double> values, py::ssize_t count, const magnetics::Mesh& mesh) {
    auto* owned = new std::vector<double>(std::move(values));
    const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    const py::ssize_t d = sizeof(double), nx = mesh.nx, ny = mesh.ny;
    py::array array(py::dtype::of<double>(), {count, nx, ny, py::ssize_t{1}, py::ssize_t{3}},
                    {3 * d * nx * ny, 3 * d, 3 * d * nx, 3 * d * nx * ny, d}, owned->data(), owner);
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

py::dict EnergyDict(const magnetics::Energies& e) {
    py::dict d;
    d["total"] = e.Total();
    d["exchange"] = e.exchange;
    d["anisotropy"] = e.anisotropy;
    d["zeeman"] = e.zeeman;
    d["demag"] = e.demag;
    return d;
}

// Runs `work` without the GIL, its watch stopped when Python has a signal
// to handle (Ctrl+C): `check()` is called between the engine's steps.
struct Interrupt {
    RunWatch watch;
    bool interrupted = false;
    void Check() {
        const py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            watch.Stop();
        }
    }
};

// Engine steps between looks at Python's signals.
constexpr long kStepsAStop = 16;

struct PyState {
    py::array m;
    bool settled = false;
    long steps = 0;
    double max_torque = 0;
    Vec3 mean;
    magnetics::Energies energies;
};

struct PyDynamics {
    py::array t, mean, m;
    py::object snapshots;
    std::map<std::string, py::array> energies;
    py::array max_torque;
};

struct PyLoop {
    py::array field, along, branch, mean, max_torque, settled, steps, m;
    py::object states;
    std::map<std::string, py::array> energies;
};

PyState Relax(py::kwargs keywords) {
    auto take = [&](const char* name) {
        py::object v = py::none();
        if (keywords.contains(name)) {
            v = keywords[name];
            PyDict_DelItemString(keywords.ptr(), name);
        }
        return v;
    };
    const py::object start = take("start"), initial = take("initial");
    const py::object torque = take("torque"), max_steps = take("max_steps");
    Setup s = FilmOf("relax", keywords, true);
    magnetics::VectorField m = StartOf("relax", s.film, start, initial, {1, 0, 0});
    magnetics::RelaxOptions options;
    if (!torque.is_none()) options.torque = torque.cast<double>();
    if (!max_steps.is_none()) options.max_steps = StepsOf(max_steps, "relax");
    if (!(options.torque > 0)) throw py::value_error("torque must be above 0");
    Interrupt interrupt;
    options.watch = &interrupt.watch;
    options.on_step = [&](const magnetics::RelaxStep& step) {
        if (step.step % kStepsAStop == 0) interrupt.Check();
    };
    magnetics::RelaxResult r;
    magnetics::Vec3 mean;
    {
        const py::gil_scoped_release release;
        magnetics::EffectiveField field(s.film, {true, s.threads});
        field.zeeman().SetApplied(s.inputs.field);
        field.zeeman().SetBias(s.inputs.bias_field);
        r = magnetics::Relax(field, m, options);
        mean = magnetics::MeanMagnetization(field.film(), m);
    }
    if (interrupt.interrupted) throw py::error_already_set();
    if (r.outcome == magnetics::Outcome::kUnsettled) {
        Warn("the state did not settle within " + std::to_string(r.steps) + " steps");
    }
    return {MArray(m, s.film.mesh),
            r.outcome == magnetics::Outcome::kSettled,
            r.steps,
            r.max_torque,
            mean,
            r.energies};
}

}  // namespace

void DefineMagnetics(py::module_& m) {
    py::class_<PyState>(m, "MagneticState", "A relaxed state of a film (velmorin.relax)")
        .def_readonly("m", &PyState::m, "m on the cells, (nx, ny, 1, 3)")
        .def_readonly("settled", &PyState::settled,
                      "Whether the largest torque fell below the tolerance")
        .def_readonly("steps", &PyState::steps)
        .def_readonly("max_torque", &PyState::max_torque, "The largest |m x H| (A/m)")
        .def_property_readonly(
            "mean", [](const PyState& s) { return py::make_tuple(s.mean.x, s.mean.y, s.mean.z); },
            "<m>")
        .def_property_readonly(
            "energies", [](const PyState& s) { return EnergyDict(s.energies); },
            "Each term's energy and their total (J)");
    py::class_<PyDynamics>(m, "Dynamics", "A film's dynamics (velmorin.evolve)")
        .def_readonly("t", &PyDynamics::t, "The rows' times (s)")
        .def_readonly("mean", &PyDynamics::mean, "<m> at each row, (rows, 3)")
        .def_readonly("energies", &PyDynamics::energies, "Each term's energy at each row (J)")
        .def_readonly("max_torque", &PyDynamics::max_torque, "The largest |m x H| (A/m)")
        .def_readonly("m", &PyDynamics::m, "The last state, (nx, ny, 1, 3)")
        .def_readonly("snapshots", &PyDynamics::snapshots,
                      "The state at each row, (rows, nx, ny, 1, 3), when asked for; else None");
    py::class_<PyLoop>(m, "Loop", "A film's hysteresis loop (velmorin.loop)")
        .def_readonly("field", &PyLoop::field, "The external field of each point, (points, 3), A/m")
        .def_readonly("along", &PyLoop::along, "The applied field along the direction (A/m)")
        .def_readonly("branch", &PyLoop::branch, "1 where the field rises, -1 where it falls")
        .def_readonly("mean", &PyLoop::mean, "<m> at each point, (points, 3)")
        .def_readonly("energies", &PyLoop::energies, "Each term's energy at each point (J)")
        .def_readonly("max_torque", &PyLoop::max_torque, "The largest |m x H| (A/m)")
        .def_readonly("settled", &PyLoop::settled, "1 where the state settled, else 0")
        .def_readonly("steps", &PyLoop::steps)
        .def_readonly("m", &PyLoop::m, "The last state, (nx, ny, 1, 3)")
        .def_readonly("states", &PyLoop::states,
                      "The state at each point, (points, nx, ny, 1, 3), when asked for; else None");

    m.def("relax", &Relax,
          "relax(*, start=None, initial=None, torque=1e-6, max_steps=100000, **film)\n\n"
          "The film's static state by energy minimisation, as velmorin-cli relax: the film by\n"
          "the command's options as keywords (track_width, cells, ms, exchange, anisotropy,\n"
          "easy_axis, damping, field, bias_field, ...): a bare number in SI units (m, A/m,\n"
          "J/m, J/m^3, rad), a str with its unit ('3 nm', '800 kA/m'), a vector as a\n"
          "sequence (its unit, if any, as a last str).");
    m.def(
        "evolve",
        [](py::object time, py::kwargs keywords) {
            auto take = [&](const char* name) {
                py::object v = py::none();
                if (keywords.contains(name)) {
                    v = keywords[name];
                    PyDict_DelItemString(keywords.ptr(), name);
                }
                return v;
            };
            const py::object every_value = take("every"), start = take("start"),
                             initial = take("initial"), tolerance = take("tolerance"),
                             snapshots = take("snapshots");
            const SIText time_text = TimeText(time, "evolve() argument 'time'");
            const Checked<double> t = TimeFromText(time_text.read);
            if (!t.ok())
                throw py::value_error("--time " + QuotedText(time_text.shown) + " " + t.Reason());
            double every = t.Value() / 100;
            if (!every_value.is_none()) {
                const SIText text = TimeText(every_value, "evolve() argument 'every'");
                const Checked<double> e = TimeFromText(text.read);
                if (!e.ok())
                    throw py::value_error("--every " + QuotedText(text.shown) + " " + e.Reason());
                every = e.Value();
            }
            if (every > t.Value()) throw py::value_error("every is longer than time");
            const double intervals = std::ceil(t.Value() / every * (1 - 1e-12));
            if (!(intervals + 1 <= 1e6))
                throw py::value_error("every gives more than 1000000 rows");
            Setup s = FilmOf("evolve", keywords, true);
            magnetics::VectorField m = StartOf("evolve", s.film, start, initial, {1, 0, 0});
            magnetics::EvolveOptions options;
            if (!tolerance.is_none()) options.tolerance = tolerance.cast<double>();
            if (!(options.tolerance > 0)) throw py::value_error("tolerance must be above 0");
            const bool keep = !snapshots.is_none() && snapshots.cast<bool>();
            const std::size_t rows = static_cast<std::size_t>(intervals) + 1;
            Interrupt interrupt;
            options.watch = &interrupt.watch;
            std::vector<double> times, means, torques, states;
            std::map<std::string, std::vector<double>> energies;
            {
                const py::gil_scoped_release release;
                magnetics::EffectiveField field(s.film, {true, s.threads});
                field.zeeman().SetApplied(s.inputs.field);
                field.zeeman().SetBias(s.inputs.bias_field);
                magnetics::Llg llg(field, m, options);
                long steps = 0;
                llg.on_step = [&](double, const magnetics::Energies&) {
                    if (++steps % kStepsAStop == 0) interrupt.Check();
                };
                const auto row = [&](double at) {
                    times.push_back(at);
                    const Vec3 mean = magnetics::MeanMagnetization(field.film(), m);
                    means.insert(means.end(), {mean.x, mean.y, mean.z});
                    const magnetics::Energies& e = llg.energies();
                    energies["total"].push_back(e.Total());
                    energies["exchange"].push_back(e.exchange);
                    energies["anisotropy"].push_back(e.anisotropy);
                    energies["zeeman"].push_back(e.zeeman);
                    energies["demag"].push_back(e.demag);
                    torques.push_back(llg.MaxTorque());
                    if (keep) {
                        for (std::size_t i = 0; i < m.size(); ++i)
                            states.insert(states.end(), {m.x[i], m.y[i], m.z[i]});
                    }
                };
                row(0);
                for (std::size_t k = 1; k < rows && !interrupt.interrupted; ++k) {
                    const double at =
                        k + 1 == rows ? t.Value()
                                      : static_cast<double>(static_cast<long double>(k) * every);
                    if (llg.AdvanceTo(at) == magnetics::Outcome::kStopped) break;
                    row(at);
                }
            }
            if (interrupt.interrupted) throw py::error_already_set();
            const magnetics::Mesh& mesh = s.film.mesh;
            PyDynamics d;
            const py::ssize_t n = static_cast<py::ssize_t>(times.size());
            d.t = Array(times, {n});
            d.mean = Array(means, {n, 3});
            d.max_torque = Array(torques, {n});
            for (auto& [name, values] : energies)
                d.energies[name] = Array(std::move(values), {n});
            d.m = MArray(m, mesh);
            d.snapshots = keep ? StatesArray(std::move(states), n, mesh) : py::none();
            return d;
        },
        py::arg("time"),
        "evolve(time, *, every=time/100, start=None, initial=None, tolerance=1e-5,\n"
        "       snapshots=False, **film)\n\n"
        "The film's dynamics by the Landau-Lifshitz-Gilbert equation, as velmorin-cli\n"
        "evolve: a row every interval (t, <m>, energies, largest torque), the states on\n"
        "request; times in s, or str with their unit ('20 ps'); the film as relax() takes it.");
    m.def(
        "loop",
        [](py::kwargs keywords) {
            auto take = [&](const char* name) {
                py::object v = py::none();
                if (keywords.contains(name)) {
                    v = keywords[name];
                    PyDict_DelItemString(keywords.ptr(), name);
                }
                return v;
            };
            const py::object from_value = take("field_from"), to_value = take("field_to"),
                             points_value = take("points"), direction_value = take("direction"),
                             branches_value = take("branches"), start = take("start"),
                             initial = take("initial"), torque = take("torque"),
                             max_steps = take("max_steps"), keep_states = take("states");
            const auto magnitude = [](const py::object& v, const char* name, double fallback) {
                if (v.is_none()) return fallback;
                const std::string what = std::string("loop() argument '") + name + "'";
                const SIText text = TextInSI(DesignKey::kFrom, v, TextOfValue(v, what));
                const Checked<double> h = FieldMagnitudeFromText(text.read);
                if (!h.ok())
                    throw py::value_error(std::string(name) + " " + QuotedText(text.shown) + " " +
                                          h.Reason());
                return h.Value();
            };
            const double given_from = magnitude(from_value, "field_from", -50e3);
            const double given_to = magnitude(to_value, "field_to", 50e3);
            if (given_from == given_to)
                throw py::value_error("field_from and field_to are the same");
            const int points = points_value.is_none()
                                   ? 101
                                   : WholeOf(points_value, 2, kMaxLoopPoints, "--points",
                                             "loop() argument 'points'");
            Vec3 direction{0, 1, 0};
            if (!direction_value.is_none()) {
                const SIText text = DirectionText(direction_value, "loop() argument 'direction'");
                const Checked<Vec3> d = DirectionFromText(text.read);
                if (!d.ok())
                    throw py::value_error("direction " + QuotedText(text.shown) + " " + d.Reason());
                direction = d.Value();
            }
            const std::string branches =
                branches_value.is_none() ? "both" : branches_value.cast<std::string>();
            if (branches != "both" && branches != "up" && branches != "down")
                throw py::value_error("branches must be 'both', 'up' or 'down'");
            double from = given_from, to = given_to;
            if (branches != "both") {
                const bool up = branches == "up";
                from = up ? std::min(given_from, given_to) : std::max(given_from, given_to);
                to = up ? std::max(given_from, given_to) : std::min(given_from, given_to);
            }
            Setup s = FilmOf("loop", keywords, false);
            const Vec3 first = from != 0 ? (from > 0 ? 1.0 : -1.0) * direction : Vec3{1, 0, 0};
            magnetics::VectorField m = StartOf("loop", s.film, start, initial, first);
            magnetics::RelaxOptions options;
            if (!torque.is_none()) options.torque = torque.cast<double>();
            if (!max_steps.is_none()) options.max_steps = StepsOf(max_steps, "loop");
            if (!(options.torque > 0)) throw py::value_error("torque must be above 0");
            const bool keep = !keep_states.is_none() && keep_states.cast<bool>();
            const std::vector<magnetics::LoopField> path =
                magnetics::LoopPath(direction, from, to, points, branches == "both");
            Interrupt interrupt;
            options.watch = &interrupt.watch;
            options.on_step = [&](const magnetics::RelaxStep& step) {
                if (step.step % kStepsAStop == 0) interrupt.Check();
            };
            std::vector<double> field, along, branch, mean, torque_values, settled, steps, states;
            std::map<std::string, std::vector<double>> energies;
            int unsettled = 0;
            {
                const py::gil_scoped_release release;
                magnetics::EffectiveField f(s.film, {true, s.threads});
                f.zeeman().SetBias(s.inputs.bias_field);
                magnetics::Loop(
                    f, m, path, options,
                    [&](const magnetics::LoopPoint& p, const magnetics::VectorField& state) {
                        const Vec3 h = p.at.field + s.inputs.bias_field;
                        field.insert(field.end(), {h.x, h.y, h.z});
                        along.push_back(magnetics::Dot(p.at.field, direction));
                        branch.push_back(p.at.branch == magnetics::Branch::kUp ? 1 : -1);
                        mean.insert(mean.end(), {p.mean.x, p.mean.y, p.mean.z});
                        energies["total"].push_back(p.energies.Total());
                        energies["exchange"].push_back(p.energies.exchange);
                        energies["anisotropy"].push_back(p.energies.anisotropy);
                        energies["zeeman"].push_back(p.energies.zeeman);
                        energies["demag"].push_back(p.energies.demag);
                        torque_values.push_back(p.max_torque);
                        const bool ok = p.outcome == magnetics::Outcome::kSettled;
                        unsettled += ok ? 0 : 1;
                        settled.push_back(ok ? 1 : 0);
                        steps.push_back(static_cast<double>(p.steps));
                        if (keep) {
                            for (std::size_t i = 0; i < state.size(); ++i)
                                states.insert(states.end(), {state.x[i], state.y[i], state.z[i]});
                        }
                    });
            }
            if (interrupt.interrupted) throw py::error_already_set();
            if (unsettled > 0) {
                Warn(std::to_string(unsettled) + " of " + std::to_string(path.size()) +
                     " states did not settle");
            }
            const magnetics::Mesh& mesh = s.film.mesh;
            const py::ssize_t n = static_cast<py::ssize_t>(along.size());
            PyLoop l;
            l.field = Array(field, {n, 3});
            l.along = Array(along, {n});
            l.branch = Array(branch, {n});
            l.mean = Array(mean, {n, 3});
            l.max_torque = Array(torque_values, {n});
            l.settled = Array(settled, {n});
            l.steps = Array(steps, {n});
            for (auto& [name, values] : energies)
                l.energies[name] = Array(std::move(values), {n});
            l.m = MArray(m, mesh);
            l.states = keep ? StatesArray(std::move(states), n, mesh) : py::none();
            return l;
        },
        "loop(*, field_from=-50e3, field_to=50e3, points=101, direction=pi/2, branches='both',\n"
        "     start=None, initial=None, torque=1e-6, max_steps=100000, states=False, **film)\n\n"
        "The film's hysteresis loop, as velmorin-cli loop: a relaxed state at every field of\n"
        "the path (field_from to field_to and back), each from the state before; fields in\n"
        "A/m or str with their unit ('30 kA/m'), the direction in rad or as a vector; the\n"
        "film as relax() takes it.");
    m.def(
        "demag_tensor",
        [](py::sequence offset, py::sequence cell) {
            if (offset.size() != 3 || cell.size() != 3)
                throw py::value_error("offset and cell must be three numbers each");
            const Vec3 o{offset[0].cast<double>(), offset[1].cast<double>(),
                         offset[2].cast<double>()};
            const Vec3 c{cell[0].cast<double>(), cell[1].cast<double>(), cell[2].cast<double>()};
            if (!(c.x > 0 && c.y > 0 && c.z > 0) || !std::isfinite(c.x + c.y + c.z) ||
                !std::isfinite(o.x + o.y + o.z)) {
                throw py::value_error("the cell's sides must be above 0 and every number finite");
            }
            const magnetics::DemagTensor n = magnetics::NewellTensor(o, c);
            return Array({n.xx, n.xy, n.xz, n.xy, n.yy, n.yz, n.xz, n.yz, n.zz}, {3, 3});
        },
        py::arg("offset"), py::arg("cell"),
        "demag_tensor(offset, cell)\n\n"
        "Newell's demagnetizing tensor N (3 x 3) of two cells of size `cell` whose centres\n"
        "are `offset` apart (any one unit of length): H = -N M of the other cell.");
}

}  // namespace velmorin::python

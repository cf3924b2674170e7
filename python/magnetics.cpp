// velmorin.relax, velmorin.evolve and velmorin.loop: the micromagnetic
// engine's static states, dynamics and hysteresis loops of a film given by
// keyword as velmorin-cli relax, evolve and loop take it (design/
// magnetic_film.h), and velmorin.demag_tensor, Newell's tensor for checks.
//
// The film's keywords are the options' names with "_" for "-" (track_width,
// cells, ms, easy_axis, bias_field, ...), each value a str, int or float read
// as the option's text (ms=800 is --ms 800, in kA/m), or for a vector (a
// field, the easy axis, a direction, the cells) a sequence of numbers
// ((-24.6e-3 / mu0, 4.3e-3 / mu0, 0) in A/m needs its unit: "A/m" as the
// last item, or a str "-24.6,4.3,0 mT"). The start state is an array (nx, ny,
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
        const std::string text =
            IsVector(form->key) ? VectorText(value, what) : TextOfValue(value, what);
        const std::string problem = SetMagneticParameter(s.inputs, form->key, text);
        if (!problem.empty()) {
            throw py::value_error(OptionOf(form->name) + " " + QuotedText(text) + " " + problem);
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

// A start state given as an array (nx, ny, 1, 3), as a field on the film's
// cells; its values only when it has the film's cells.
OvfField FieldOfArray(const std::string& function, const magnetics::Film& film,
                      const py::object& start) {
    OvfField field;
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
    return field;
}

// The start state: an array, an OVF file, a direction, or `fallback`.
magnetics::VectorField StartOf(const std::string& function, const magnetics::Film& film,
                               const py::object& start, const py::object& initial, Vec3 fallback) {
    if (!start.is_none() && !initial.is_none()) {
        throw py::value_error("start and initial both give the start state; give one of them");
    }
    if (!initial.is_none()) {
        const std::string text = VectorText(initial, function + "() argument 'initial'");
        const Checked<Vec3> direction = DirectionFromText(text);
        if (!direction.ok())
            throw py::value_error("--initial " + QuotedText(text) + " " + direction.Reason());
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
        field = FieldOfArray(function, film, start);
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
    if (!max_steps.is_none()) options.max_steps = max_steps.cast<long>();
    if (!(options.torque > 0) || options.max_steps < 1) {
        throw py::value_error("torque must be above 0 and max_steps at least 1");
    }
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

// The keyword `name`, taken out of `keywords`; None when it is not there.
py::object Take(py::kwargs& keywords, const char* name) {
    py::object v = py::none();
    if (keywords.contains(name)) {
        v = keywords[name];
        PyDict_DelItemString(keywords.ptr(), name);
    }
    return v;
}

// The times of evolve(): its length, the interval of its rows and how many
// rows there are.
struct EvolveTimes {
    double time = 0;
    double every = 0;
    std::size_t rows = 0;
};

EvolveTimes EvolveTimesOf(const py::object& time, const py::object& every_value) {
    const std::string time_text = TextOfValue(time, "evolve() argument 'time'");
    const Checked<double> t = TimeFromText(time_text);
    if (!t.ok()) throw py::value_error("--time " + QuotedText(time_text) + " " + t.Reason());
    double every = t.Value() / 100;
    if (!every_value.is_none()) {
        const std::string text = TextOfValue(every_value, "evolve() argument 'every'");
        const Checked<double> e = TimeFromText(text);
        if (!e.ok()) throw py::value_error("--every " + QuotedText(text) + " " + e.Reason());
        every = e.Value();
    }
    if (every > t.Value()) throw py::value_error("every is longer than time");
    const double intervals = std::ceil(t.Value() / every * (1 - 1e-12));
    if (!(intervals + 1 <= 1e6)) throw py::value_error("every gives more than 1000000 rows");
    return {t.Value(), every, static_cast<std::size_t>(intervals) + 1};
}

// The rows of a run of the engine, as they come.
struct EngineRows {
    std::vector<double> times, field, along, branch, means, torques, settled, steps, states;
    std::map<std::string, std::vector<double>> energies;

    void AddEnergies(const magnetics::Energies& e) {
        energies["total"].push_back(e.Total());
        energies["exchange"].push_back(e.exchange);
        energies["anisotropy"].push_back(e.anisotropy);
        energies["zeeman"].push_back(e.zeeman);
        energies["demag"].push_back(e.demag);
    }
    void AddState(const magnetics::VectorField& m) {
        for (std::size_t i = 0; i < m.size(); ++i)
            states.insert(states.end(), {m.x[i], m.y[i], m.z[i]});
    }
};

// The film's dynamics from `m` (left at the last state), a row at every
// interval, without the GIL.
void RunDynamics(const Setup& s, magnetics::VectorField& m, const magnetics::EvolveOptions& options,
                 const EvolveTimes& t, bool keep, Interrupt& interrupt, EngineRows& rows) {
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
        rows.times.push_back(at);
        const Vec3 mean = magnetics::MeanMagnetization(field.film(), m);
        rows.means.insert(rows.means.end(), {mean.x, mean.y, mean.z});
        rows.AddEnergies(llg.energies());
        rows.torques.push_back(llg.MaxTorque());
        if (keep) rows.AddState(m);
    };
    row(0);
    for (std::size_t k = 1; k < t.rows && !interrupt.interrupted; ++k) {
        const double at =
            k + 1 == t.rows ? t.time : static_cast<double>(static_cast<long double>(k) * t.every);
        if (llg.AdvanceTo(at) == magnetics::Outcome::kStopped) break;
        row(at);
    }
}

PyDynamics Evolve(py::object time, py::kwargs keywords) {
    const py::object every_value = Take(keywords, "every"), start = Take(keywords, "start"),
                     initial = Take(keywords, "initial"), tolerance = Take(keywords, "tolerance"),
                     snapshots = Take(keywords, "snapshots");
    const EvolveTimes t = EvolveTimesOf(time, every_value);
    Setup s = FilmOf("evolve", keywords, true);
    magnetics::VectorField m = StartOf("evolve", s.film, start, initial, {1, 0, 0});
    magnetics::EvolveOptions options;
    if (!tolerance.is_none()) options.tolerance = tolerance.cast<double>();
    if (!(options.tolerance > 0)) throw py::value_error("tolerance must be above 0");
    const bool keep = !snapshots.is_none() && snapshots.cast<bool>();
    Interrupt interrupt;
    options.watch = &interrupt.watch;
    EngineRows rows;
    RunDynamics(s, m, options, t, keep, interrupt, rows);
    if (interrupt.interrupted) throw py::error_already_set();
    const magnetics::Mesh& mesh = s.film.mesh;
    PyDynamics d;
    const py::ssize_t n = static_cast<py::ssize_t>(rows.times.size());
    d.t = Array(rows.times, {n});
    d.mean = Array(rows.means, {n, 3});
    d.max_torque = Array(rows.torques, {n});
    for (auto& [name, values] : rows.energies)
        d.energies[name] = Array(std::move(values), {n});
    d.m = MArray(m, mesh);
    d.snapshots = keep ? StatesArray(std::move(rows.states), n, mesh) : py::none();
    return d;
}

// The path of loop(): its ends (of one branch, in its order, when a branch
// alone is asked for), points, direction and branches.
struct LoopArgs {
    double from = 0, to = 0;
    int points = 101;
    Vec3 direction{0, 1, 0};
    std::string branches;
};

double MagnitudeOf(const py::object& v, const char* name, double fallback) {
    if (v.is_none()) return fallback;
    const std::string text = TextOfValue(v, std::string("loop() argument '") + name + "'");
    const Checked<double> h = FieldMagnitudeFromText(text);
    if (!h.ok())
        throw py::value_error(std::string(name) + " " + QuotedText(text) + " " + h.Reason());
    return h.Value();
}

LoopArgs LoopArgsOf(const py::object& from_value, const py::object& to_value,
                    const py::object& points_value, const py::object& direction_value,
                    const py::object& branches_value) {
    LoopArgs a;
    const double given_from = MagnitudeOf(from_value, "field_from", -50e3);
    const double given_to = MagnitudeOf(to_value, "field_to", 50e3);
    if (given_from == given_to) throw py::value_error("field_from and field_to are the same");
    a.points = points_value.is_none() ? 101 : points_value.cast<int>();
    if (a.points < 2 || a.points > 100000) throw py::value_error("points must be 2 to 100000");
    if (!direction_value.is_none()) {
        const std::string text = VectorText(direction_value, "loop() argument 'direction'");
        const Checked<Vec3> d = DirectionFromText(text);
        if (!d.ok()) throw py::value_error("direction " + QuotedText(text) + " " + d.Reason());
        a.direction = d.Value();
    }
    a.branches = branches_value.is_none() ? "both" : branches_value.cast<std::string>();
    if (a.branches != "both" && a.branches != "up" && a.branches != "down")
        throw py::value_error("branches must be 'both', 'up' or 'down'");
    a.from = given_from;
    a.to = given_to;
    if (a.branches != "both") {
        const bool up = a.branches == "up";
        a.from = up ? std::min(given_from, given_to) : std::max(given_from, given_to);
        a.to = up ? std::max(given_from, given_to) : std::min(given_from, given_to);
    }
    return a;
}

// The loop's states along `path` from `m` (left at the last one), without
// the GIL; the count of those that did not settle.
int RunLoop(const Setup& s, magnetics::VectorField& m,
            const std::vector<magnetics::LoopField>& path, const magnetics::RelaxOptions& options,
            Vec3 direction, bool keep, EngineRows& rows) {
    int unsettled = 0;
    const py::gil_scoped_release release;
    magnetics::EffectiveField f(s.film, {true, s.threads});
    f.zeeman().SetBias(s.inputs.bias_field);
    magnetics::Loop(f, m, path, options,
                    [&](const magnetics::LoopPoint& p, const magnetics::VectorField& state) {
                        const Vec3 h = p.at.field + s.inputs.bias_field;
                        rows.field.insert(rows.field.end(), {h.x, h.y, h.z});
                        rows.along.push_back(magnetics::Dot(p.at.field, direction));
                        rows.branch.push_back(p.at.branch == magnetics::Branch::kUp ? 1 : -1);
                        rows.means.insert(rows.means.end(), {p.mean.x, p.mean.y, p.mean.z});
                        rows.AddEnergies(p.energies);
                        rows.torques.push_back(p.max_torque);
                        const bool ok = p.outcome == magnetics::Outcome::kSettled;
                        unsettled += ok ? 0 : 1;
                        rows.settled.push_back(ok ? 1 : 0);
                        rows.steps.push_back(static_cast<double>(p.steps));
                        if (keep) rows.AddState(state);
                    });
    return unsettled;
}

PyLoop LoopOfFilm(py::kwargs keywords) {
    const py::object from_value = Take(keywords, "field_from"),
                     to_value = Take(keywords, "field_to"), points_value = Take(keywords, "points"),
                     direction_value = Take(keywords, "direction"),
                     branches_value = Take(keywords, "branches"), start = Take(keywords, "start"),
                     initial = Take(keywords, "initial"), torque = Take(keywords, "torque"),
                     max_steps = Take(keywords, "max_steps"),
                     keep_states = Take(keywords, "states");
    const LoopArgs a =
        LoopArgsOf(from_value, to_value, points_value, direction_value, branches_value);
    Setup s = FilmOf("loop", keywords, false);
    const Vec3 first = a.from != 0 ? (a.from > 0 ? 1.0 : -1.0) * a.direction : Vec3{1, 0, 0};
    magnetics::VectorField m = StartOf("loop", s.film, start, initial, first);
    magnetics::RelaxOptions options;
    if (!torque.is_none()) options.torque = torque.cast<double>();
    if (!max_steps.is_none()) options.max_steps = max_steps.cast<long>();
    if (!(options.torque > 0) || options.max_steps < 1)
        throw py::value_error("torque must be above 0 and max_steps at least 1");
    const bool keep = !keep_states.is_none() && keep_states.cast<bool>();
    const std::vector<magnetics::LoopField> path =
        magnetics::LoopPath(a.direction, a.from, a.to, a.points, a.branches == "both");
    Interrupt interrupt;
    options.watch = &interrupt.watch;
    options.on_step = [&](const magnetics::RelaxStep& step) {
        if (step.step % kStepsAStop == 0) interrupt.Check();
    };
    EngineRows rows;
    const int unsettled = RunLoop(s, m, path, options, a.direction, keep, rows);
    if (interrupt.interrupted) throw py::error_already_set();
    if (unsettled > 0) {
        Warn(std::to_string(unsettled) + " of " + std::to_string(path.size()) +
             " states did not settle");
    }
    const magnetics::Mesh& mesh = s.film.mesh;
    const py::ssize_t n = static_cast<py::ssize_t>(rows.along.size());
    PyLoop l;
    l.field = Array(rows.field, {n, 3});
    l.along = Array(rows.along, {n});
    l.branch = Array(rows.branch, {n});
    l.mean = Array(rows.means, {n, 3});
    l.max_torque = Array(rows.torques, {n});
    l.settled = Array(rows.settled, {n});
    l.steps = Array(rows.steps, {n});
    for (auto& [name, values] : rows.energies)
        l.energies[name] = Array(std::move(values), {n});
    l.m = MArray(m, mesh);
    l.states = keep ? StatesArray(std::move(rows.states), n, mesh) : py::none();
    return l;
}

// The classes of the engine's results.
void DefineResultTypes(py::module_& m) {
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
}

}  // namespace

void DefineMagnetics(py::module_& m) {
    DefineResultTypes(m);
    m.def("relax", &Relax,
          "relax(*, start=None, initial=None, torque=1e-6, max_steps=100000, **film)\n\n"
          "The film's static state by energy minimisation, as velmorin-cli relax: the film by\n"
          "the command's options as keywords (track_width, cells, ms, exchange, anisotropy,\n"
          "easy_axis, damping, field, bias_field, ...).");
    m.def("evolve", &Evolve, py::arg("time"),
          "evolve(time, *, every=time/100, start=None, initial=None, tolerance=1e-5,\n"
          "       snapshots=False, **film)\n\n"
          "The film's dynamics by the Landau-Lifshitz-Gilbert equation, as velmorin-cli\n"
          "evolve: a row every interval (t, <m>, energies, largest torque), the states on\n"
          "request; times in ns, or str with their unit ('20 ps').");
    m.def("loop", &LoopOfFilm,
          "loop(*, field_from=-50, field_to=50, points=101, direction=90, branches='both',\n"
          "     start=None, initial=None, torque=1e-6, max_steps=100000, states=False, **film)\n\n"
          "The film's hysteresis loop, as velmorin-cli loop: a relaxed state at every field of\n"
          "the path (field_from to field_to and back), each from the state before; fields in\n"
          "kA/m or str with their unit.");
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

#include "physical/physical_curve.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "conduction/huge_pages.h"
#include "physical/cell_model.h"
#include "physical/step_costs.h"
#include "support/curve_points.h"
#include "support/resource_pool.h"

namespace velmorin {
namespace {

// From this many nodes on, a current-flow solve runs on the threads its chunk
// was given: below it a step takes too little for threads to share.
constexpr std::size_t kThreadedSolveNodes = 1 << 18;

// Whether the fields are evenly spaced: each within 1e-12 steps of
// first + k step.
bool EvenlySpaced(std::span<const double> fields, double& step) {
    const std::size_t n = fields.size();
    if (n < 2) return false;
    step = (fields[n - 1] - fields[0]) / static_cast<double>(n - 1);
    for (std::size_t k = 0; k < n; ++k) {
        const double at = fields[0] + static_cast<double>(k) * step;
        if (!(std::fabs(fields[k] - at) <= 1e-12 * std::fabs(step))) return false;
    }
    return true;
}

// What one thread of a bounds curve works in.
struct BoundsWork {
    std::vector<double> cos2;
    std::vector<double> sin2;
    std::vector<double> column;
};

// What the threads of a bounds curve share: its inputs, the rotation from
// one field to the next when the fields are evenly spaced (2 step unit per
// node) and the points they fill.
struct BoundsCurve {
    const PhysicalDesign& design;
    const AngleBasis& basis;
    const CellModel& model;
    std::span<const double> fields;
    RunWatch* watch = nullptr;
    std::uint64_t point_units = 0;
    std::vector<double> turn_cos, turn_sin;
    std::vector<PhysicalPoint> points;
};

// The points of fields first to last - 1: the first point's angles from the
// basis, each next one's turned from the one before. Ends early once the
// watch stops.
void RunBoundsFields(BoundsCurve& curve, std::size_t first, std::size_t last, BoundsWork& w) {
    const AngleBasis& basis = curve.basis;
    const std::size_t nodes = basis.bias.size();
    double* re = w.cos2.data();
    double* im = w.sin2.data();
    for (std::size_t k = first; k < last; ++k) {
        if (k == first) {
            const double h = curve.fields[k];
            for (std::size_t m = 0; m < nodes; ++m) {
                const double theta = basis.bias[m] + h * basis.unit[m];
                const double psi2 = 2 * (theta - curve.model.current_angle);
                re[m] = std::cos(psi2);
                im[m] = std::sin(psi2);
            }
        } else {
            const double* tc = curve.turn_cos.data();
            const double* ts = curve.turn_sin.data();
            for (std::size_t m = 0; m < nodes; ++m) {
                const double r = re[m] * tc[m] - im[m] * ts[m];
                const double i = re[m] * ts[m] + im[m] * tc[m];
                re[m] = r;
                im[m] = i;
            }
        }
        const ResistanceBounds b =
            BoundsFromCos2(curve.model, curve.design.thickness, w.cos2, w.column);
        curve.points[k] = PhysicalPoint{.field = curve.fields[k],
                                        .resistance_ohm = b.EstimateOhm(),
                                        .upper_ohm = b.upper_ohm,
                                        .lower_ohm = b.lower_ohm};
        if (curve.watch != nullptr) {
            curve.watch->Add(curve.point_units);
            if (curve.watch->Stopped()) return;
        }
    }
}

void RunBounds(const PhysicalDesign& design, const AngleBasis& basis, const CellModel& model,
               std::span<const double> fields, const CurveOptions& options, PhysicalCurve& curve,
               ResourcePool::Lease& lease) {
    const std::size_t n = fields.size();
    const std::size_t nodes = basis.bias.size();
    double step = 0;
    const bool even = EvenlySpaced(fields, step);
    const std::size_t chunk = even ? kChunkPoints : 1;
    const int chunks = static_cast<int>((n + chunk - 1) / chunk);
    // Up to two threads (the memory estimate holds two threads' arrays).
    const int wanted = std::min(options.threads > 0 ? options.threads : 2, 2);
    const int threads = 1 + lease.TakeMore(std::clamp(wanted, 1, std::max(chunks, 1)) - 1, 0);

    BoundsCurve shared{design, basis, model, fields, nullptr, 0, {}, {}, {}};
    if (even) {
        detail::ResizeLarge(shared.turn_cos, nodes);
        detail::ResizeLarge(shared.turn_sin, nodes);
        for (std::size_t k = 0; k < nodes; ++k) {
            const double a = 2 * step * basis.unit[k];
            shared.turn_cos[k] = std::cos(a);
            shared.turn_sin[k] = std::sin(a);
        }
    }
    std::vector<BoundsWork> work(threads);
    for (BoundsWork& w : work) {
        detail::ResizeLarge(w.cos2, nodes);
        detail::ResizeLarge(w.sin2, nodes);
        w.column.reserve(basis.mesh.cols);
    }
    shared.points.resize(n);
    RunWatch* const watch = options.watch;
    shared.watch = watch;
    shared.point_units = BoundsPointUnits(basis.mesh);

    const auto run_chunk = [&](int c, BoundsWork& w) {
        const std::size_t first = c * chunk;
        RunBoundsFields(shared, first, std::min(n, first + chunk), w);
    };
    for (int c0 = 0; c0 < chunks; c0 += threads) {
        const int round = std::min(threads, chunks - c0);
        {
            std::vector<std::jthread> others;
            for (int t = 1; t < round; ++t)
                others.emplace_back(run_chunk, c0 + t, std::ref(work[t]));
            run_chunk(c0, work[0]);
        }
        if (watch != nullptr && watch->Stopped()) {
            curve.stopped = true;
            return;
        }
        const std::size_t end = std::min(n, static_cast<std::size_t>(c0 + round) * chunk);
        for (std::size_t k = static_cast<std::size_t>(c0) * chunk; k < end; ++k) {
            curve.points.push_back(shared.points[k]);
            if (options.each && !options.each(static_cast<int>(k), shared.points[k])) {
                curve.stopped = true;
                return;
            }
        }
    }
}

// What a current-flow curve may run on: `workers` solvers side by side at
// the start, each on `solve_threads` threads, and more while chunks are left
// and the lease's pool has cores free (up to `most_cores` in all), each new
// solver taking `solver_bytes` of it.
struct CurrentCores {
    int workers = 1;
    int solve_threads = 1;
    int most_cores = 1;
    std::size_t solver_bytes = 0;
    ResourcePool::Lease* lease = nullptr;
};

// The points of a current-flow curve in chunks of kCurrentChunkPoints
// fields, each chunk solved from a fresh start and warm-started from point to
// point within it. The chunks depend on the number of fields alone, so the
// result is the same bits whatever runs them: workers side by side, each
// with a solver of its own (on its threads, the same result again), taking
// the next chunk as it finishes one. The calling thread is worker 0: it
// reports the points in field order as the prefix done grows and, between
// its chunks, starts another worker on cores the pool has come to have free
// (as a study's last designs find the cores its finished ones gave back).
void RunCurrent(const PhysicalDesign& design, const AngleBasis& basis, const CellModel& model,
                std::span<const double> fields, const CurveOptions& options, PhysicalCurve& curve,
                CurrentCores cores) {
    const Mesh& mesh = basis.mesh;
    const std::size_t n = fields.size();
    const int chunks = static_cast<int>((n + kCurrentChunkPoints - 1) / kCurrentChunkPoints);
    const int workers = std::clamp(cores.workers, 1, std::max(chunks, 1));
    const int solve_threads = cores.solve_threads;
    const std::uint64_t point_units = CurrentPointUnits(mesh, design.stripes.has_value());
    RunWatch* const watch = options.watch;

    std::vector<PhysicalPoint> points(n);
    std::vector<char> done(n, 0);
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<int> next_chunk{0};
    std::atomic<bool> quit{false};
    std::exception_ptr failure;
    std::size_t reported = 0;
    int running = workers;

    // Reports the points done in order; false once the curve is to end.
    const auto report = [&](std::unique_lock<std::mutex>& held) {
        while (reported < n && done[reported] != 0) {
            const std::size_t k = reported++;
            curve.points.push_back(points[k]);
            if (options.each) {
                held.unlock();
                const bool go_on = options.each(static_cast<int>(k), points[k]);
                held.lock();
                if (!go_on) {
                    curve.stopped = true;
                    quit = true;
                    return false;
                }
            }
            if (watch != nullptr && watch->Stopped()) {
                quit = true;
                return false;
            }
        }
        return true;
    };

    // The solvers, their preconditioner prepared once for the curve at the
    // field nearest zero and shared.
    const auto new_solver = [&] {
        return std::make_unique<CurrentFlowSolver>(mesh, design.thickness, ContactSides::kXEnds,
                                                   solve_threads);
    };
    std::vector<std::unique_ptr<CurrentFlowSolver>> solvers;
    for (int w = 0; w < workers; ++w)
        solvers.push_back(new_solver());
    {
        std::size_t nearest = 0;
        for (std::size_t k = 1; k < n; ++k) {
            if (std::fabs(fields[k]) < std::fabs(fields[nearest])) nearest = k;
        }
        std::vector<double> theta = detail::LargeVector<double>(mesh.Nodes());
        std::vector<CellConductivity> sigma = detail::LargeVector<CellConductivity>(mesh.Cells());
        std::vector<SplitCell> split(model.split.size());
        AnglesAt(basis, n > 0 ? fields[nearest] : 0, theta);
        CellConductivities(model, theta, sigma, split);
        solvers[0]->Prepare(sigma, split);
        for (int w = 1; w < workers; ++w)
            solvers[static_cast<std::size_t>(w)]->Share(*solvers[0]);
    }

    // The workers started after the first ones (joined before the solvers
    // go), their cores and the bytes taken for solvers not yet made.
    std::vector<std::jthread> later;
    int cores_used = workers * solve_threads;
    std::size_t spare_bytes = 0;
    std::function<void(int, CurrentFlowSolver&)> work;
    // On worker 0, between its chunks (so that its solver, which the new one
    // shares, is not solving): a worker for each chunk no worker is about to
    // take, as far as the pool has cores and bytes free for it.
    const auto grow = [&] {
        ResourcePool::Lease* const lease = cores.lease;
        if (lease == nullptr) return;
        for (;;) {
            {
                std::scoped_lock held(lock);
                if (quit || chunks - next_chunk.load() <= running) return;
            }
            if (cores_used + solve_threads > cores.most_cores) return;
            const int got = lease->TakeMore(solve_threads, 0);
            if (got < solve_threads) {
                lease->GiveBack(got);
                return;
            }
            if (spare_bytes < cores.solver_bytes) {
                const std::size_t before = lease->bytes();
                lease->TakeMore(0, cores.solver_bytes - spare_bytes);
                spare_bytes += lease->bytes() - before;
            }
            if (spare_bytes < cores.solver_bytes) {
                lease->GiveBack(got);
                return;
            }
            std::unique_ptr<CurrentFlowSolver> solver = new_solver();
            solver->Share(*solvers[0]);
            solvers.push_back(std::move(solver));
            const int worker = static_cast<int>(solvers.size()) - 1;
            {
                std::scoped_lock held(lock);
                ++running;
            }
            // Counted as running before it starts; uncounted again when it
            // cannot be started (no thread: the others share the work) or
            // its place in `later` cannot be had (out of memory).
            const auto uncount = [&] {
                std::scoped_lock held(lock);
                --running;
            };
            try {
                later.emplace_back(work, worker, std::ref(*solvers.back()));
            } catch (const std::system_error&) {
                uncount();
                lease->GiveBack(got);
                return;
            } catch (...) {
                uncount();
                throw;
            }
            spare_bytes -= cores.solver_bytes;
            cores_used += solve_threads;
        }
    };

    work = [&](int worker, CurrentFlowSolver& solver) {
        try {
            std::vector<double> theta = detail::LargeVector<double>(mesh.Nodes());
            std::vector<CellConductivity> sigma =
                detail::LargeVector<CellConductivity>(mesh.Cells());
            std::vector<SplitCell> split(model.split.size());
            for (;;) {
                if (worker == 0) grow();
                const int c = next_chunk.fetch_add(1);
                if (c >= chunks || quit) break;
                solver.Reset();
                const std::size_t first = static_cast<std::size_t>(c) * kCurrentChunkPoints;
                const std::size_t last = std::min(n, first + kCurrentChunkPoints);
                for (std::size_t k = first; k < last && !quit; ++k) {
                    if (k >= first + 2 && fields[k - 1] != fields[k - 2]) {
                        solver.Predict((fields[k] - fields[k - 1]) /
                                       (fields[k - 1] - fields[k - 2]));
                    }
                    AnglesAt(basis, fields[k], theta);
                    CellConductivities(model, theta, sigma, split);
                    const bool keep = options.keep && static_cast<std::size_t>(*options.keep) == k;
                    std::vector<double> density;
                    if (keep) detail::ResizeLarge(density, 2 * mesh.Cells());
                    const CurrentFlow flow = solver.Solve(
                        sigma, keep ? std::span<double>(density) : std::span<double>(), split);
                    std::unique_lock held(lock);
                    if (keep) {
                        curve.kept_angles = theta;
                        curve.kept_density = std::move(density);
                    }
                    points[k] = PhysicalPoint{.field = fields[k],
                                              .resistance_ohm = flow.resistance_ohm,
                                              .current_in_a = flow.current_in_a,
                                              .current_out_a = flow.current_out_a,
                                              .iterations = flow.iterations,
                                              .converged = flow.converged};
                    done[k] = 1;
                    if (watch != nullptr) {
                        watch->Add(point_units);
                        if (watch->Stopped()) quit = true;
                    }
                    if (worker == 0) {
                        report(held);
                    } else {
                        changed.notify_all();
                    }
                }
            }
        } catch (...) {
            std::scoped_lock held(lock);
            if (!failure) failure = std::current_exception();
            quit = true;
        }
        std::scoped_lock held(lock);
        --running;
        changed.notify_all();
    };

    {
        std::vector<std::jthread> others;
        others.reserve(static_cast<std::size_t>(workers - 1));
        try {
            for (int w = 1; w < workers; ++w)
                others.emplace_back(work, w, std::ref(*solvers[static_cast<std::size_t>(w)]));
        } catch (const std::system_error&) {
            std::scoped_lock held(lock);
            running -= workers - 1 - static_cast<int>(others.size());  // the rest share the work
        }
        work(0, *solvers[0]);
        std::unique_lock held(lock);
        for (;;) {
            if (!quit && !report(held)) break;
            if (running == 0) break;
            changed.wait(held);
        }
        if (!quit) report(held);
    }
    later.clear();  // joins the workers started later, done or quitting
    if (failure) std::rethrow_exception(failure);
    if (watch != nullptr && watch->Stopped()) curve.stopped = true;
    if (curve.points.size() < n) curve.stopped = true;
}

// The curve in the solve's units: points, kept angles and current density
// as the solve gives them.
void RunInUnits(const SolveUnits& units, std::span<const double> fields,
                const CurveOptions& options, PhysicalCurve& curve, ResourcePool::Lease& lease) {
    const PhysicalDesign& design = units.design;
    const Mesh& mesh = units.mesh;
    // The basis's two solves side by side on large meshes, the second on a
    // core of the pool when one is free.
    const int basis_extra =
        mesh.Nodes() >= kThreadedAngleNodes && options.threads != 1 ? lease.TakeMore(1, 0) : 0;
    const AngleBasis basis = SolveAngleBasis(design, mesh, 1 + basis_extra);
    lease.GiveBack(basis_extra);
    const CellModel model = CellModelOf(design, mesh);
    if (options.watch != nullptr) {
        options.watch->Add(AngleBasisUnits(mesh, design.stripes.has_value()));
        if (options.watch->Stopped()) {
            curve.stopped = true;
            return;
        }
    }
    curve.points.reserve(fields.size());
    if (design.resistance == ResistanceMethod::kCurrent) {
        // Cores and bytes for more chunks side by side, and for threads
        // inside each solve on large meshes, as far as the pool has them.
        const int chunks =
            static_cast<int>((fields.size() + kCurrentChunkPoints - 1) / kCurrentChunkPoints);
        const int wanted = options.threads > 0 ? options.threads : CurrentPool().Cores();
        const std::size_t per_solver = CurrentSolverBytes(mesh, design.stripes.has_value());
        const int extra_cores = lease.TakeMore(wanted - 1, 0);
        const int cores = 1 + extra_cores;
        int workers = std::min(cores, std::max(chunks, 1));
        if (workers > 1) {
            const std::size_t before = lease.bytes();
            lease.TakeMore(0, per_solver * static_cast<std::size_t>(workers - 1));
            workers = 1 + static_cast<int>((lease.bytes() - before) / per_solver);
        }
        const int solve_threads =
            mesh.Nodes() >= kThreadedSolveNodes ? std::max(1, cores / workers) : 1;
        lease.GiveBack(cores - workers * solve_threads);
        RunCurrent(design, basis, model, fields, options, curve,
                   {.workers = workers,
                    .solve_threads = solve_threads,
                    .most_cores = std::max(wanted, 1),
                    .solver_bytes = per_solver,
                    .lease = &lease});
    } else {
        RunBounds(design, basis, model, fields, options, curve, lease);
        if (options.keep && static_cast<std::size_t>(*options.keep) < curve.points.size()) {
            curve.kept_angles.resize(mesh.Nodes());
            AnglesAt(basis, fields[*options.keep], curve.kept_angles);
        }
    }
}

}  // namespace

std::vector<double> EvenFields(int points, double from, double to) {
    std::vector<double> fields(points);
    const double steps = points - 1;
    for (int k = 0; k < points; ++k)
        fields[k] = ((steps - k) * from + k * to) / steps;
    return fields;
}

PhysicalCurve RunPhysicalCurve(const PhysicalDesign& design, std::span<const double> fields,
                               const CurveOptions& options) {
    return RunPhysicalCurve(design, MeshOf(design), fields, options);
}

PhysicalCurve RunPhysicalCurve(const PhysicalDesign& design, const Mesh& mesh,
                               std::span<const double> fields, const CurveOptions& options) {
    PhysicalCurve curve;
    curve.mesh = mesh;
    ResourcePool::Lease lease = CurrentPool().Take(EstimatedBytes(design, mesh));
    // Solved in its own units (physical_model.h), each point brought back to
    // ohms before anyone sees it.
    const SolveUnits units = SolveUnitsOf(design, mesh);
    const auto in_ohms = [&units](PhysicalPoint p) {
        p.resistance_ohm *= units.ohms;
        p.upper_ohm *= units.ohms;
        p.lower_ohm *= units.ohms;
        p.current_in_a /= units.ohms;
        p.current_out_a /= units.ohms;
        return p;
    };
    CurveOptions solve_options = options;
    if (options.each) {
        solve_options.each = [&](int k, const PhysicalPoint& point) {
            return options.each(k, in_ohms(point));
        };
    }
    RunInUnits(units, fields, solve_options, curve, lease);
    for (PhysicalPoint& point : curve.points)
        point = in_ohms(point);
    for (double& j : curve.kept_density)
        j *= units.density;
    return curve;
}

// Figures.

namespace {

std::vector<double> PointSensitivities(std::span<const PhysicalPoint> c) {
    return velmorin::PointSensitivities(
        c.size(), [c](std::size_t k) { return c[k].field; },
        [c](std::size_t k) { return c[k].resistance_ohm; });
}

// v at h, linear between the points around it (exact at a point); the curve
// ascends strictly and h is within its range.
double Interpolate(std::span<const PhysicalPoint> c, std::span<const double> v, double h) {
    return *LinearAt(
        c.size(), [c](std::size_t k) { return c[k].field; }, [v](std::size_t k) { return v[k]; },
        h);
}

}  // namespace

std::optional<PhysicalMetrics> PhysicalMetricsOf(std::span<const PhysicalPoint> c, double w) {
    const std::size_t n = c.size();
    if (n < 2) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
        if (!(c[k].field > c[k - 1].field)) return std::nullopt;
    }
    if (!(c.front().field <= 0 && c.back().field >= 0)) return std::nullopt;

    std::vector<double> r(n);
    for (std::size_t k = 0; k < n; ++k)
        r[k] = c[k].resistance_ohm;
    const std::vector<double> s = PointSensitivities(c);
    const auto [min_r, max_r] = std::minmax_element(r.begin(), r.end());

    PhysicalMetrics m;
    m.resistance_at_zero_ohm = Interpolate(c, r, 0);
    m.resistance_at_min_field_ohm = r.front();
    m.resistance_at_max_field_ohm = r.back();
    m.delta_r_percent = (r.back() - r.front()) / m.resistance_at_zero_ohm * 100;
    m.swing_percent = (*max_r - *min_r) / m.resistance_at_zero_ohm * 100;
    m.sensitivity_at_zero_ohm = Interpolate(c, s, 0);
    std::size_t largest = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (std::fabs(s[k]) > std::fabs(s[largest])) largest = k;
    }
    m.sensitivity_max_ohm = s[largest];
    m.sensitivity_max_field = c[largest].field;
    // A point inside the window besides zero itself: with zero alone there,
    // R(+-W) come from the points beyond the window and the deviation would
    // be the bend of the curve between them, whatever W.
    const bool inner = std::any_of(c.begin(), c.end(), [w](const PhysicalPoint& p) {
        return p.field != 0 && std::fabs(p.field) < w;
    });
    if (w > 0 && inner && c.front().field <= -w && c.back().field >= w) {
        const double low = Interpolate(c, r, -w);
        const double high = Interpolate(c, r, w);
        if (std::fabs(high - low) > kNoRise * std::fabs(m.resistance_at_zero_ohm)) {
            double deviation = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const double h = c[k].field;
                if (h < -w || h > w) continue;
                const double line = low + (high - low) * ((h + w) / (2 * w));
                deviation = std::max(deviation, std::fabs(r[k] - line));
            }
            m.nonlinearity_percent = deviation / std::fabs(high - low) * 100;
        }
    }
    // From the widest down, the first W whose line holds every point inside
    // it; the narrowest if none does.
    for (std::size_t top = n; top-- > 0;) {
        const double w_top = c[top].field;
        if (!(w_top > 0) || -w_top < c.front().field) continue;
        const double low = Interpolate(c, r, -w_top);
        const double rise = r[top] - low;
        const double tolerance = kLinearTolerance * std::fabs(rise);
        bool within = true;
        for (std::size_t k = 0; k < n && within; ++k) {
            const double h = c[k].field;
            if (!(std::fabs(h) < w_top)) continue;
            const double line = low + rise * ((h + w_top) / (2 * w_top));
            within = std::fabs(r[k] - line) <= tolerance;
        }
        m.linear_range = w_top;
        if (within) break;
    }
    m.offset_ohm = m.resistance_at_zero_ohm - (*max_r + *min_r) / 2;
    if (*max_r != *min_r) m.offset_percent = m.offset_ohm / (*max_r - *min_r) * 100;
    return m;
}

std::span<const FigureForm> PhysicalFigures() {
    using M = PhysicalMetrics;
    static constexpr std::array<FigureForm, 12> kFigures = {{
        {"resistance_at_zero_ohm",
         [](const M& m) -> std::optional<double> { return m.resistance_at_zero_ohm; }},
        {"resistance_at_min_field_ohm",
         [](const M& m) -> std::optional<double> { return m.resistance_at_min_field_ohm; }},
        {"resistance_at_max_field_ohm",
         [](const M& m) -> std::optional<double> { return m.resistance_at_max_field_ohm; }},
        {"delta_r_percent", [](const M& m) -> std::optional<double> { return m.delta_r_percent; }},
        {"swing_percent", [](const M& m) -> std::optional<double> { return m.swing_percent; }},
        {"sensitivity_at_zero_ohm",
         [](const M& m) -> std::optional<double> { return m.sensitivity_at_zero_ohm; }},
        {"sensitivity_max_ohm",
         [](const M& m) -> std::optional<double> { return m.sensitivity_max_ohm; }},
        {"sensitivity_max_field",
         [](const M& m) -> std::optional<double> { return m.sensitivity_max_field; }, false},
        {"nonlinearity_percent", [](const M& m) { return m.nonlinearity_percent; }},
        {"linear_range", [](const M& m) { return m.linear_range; }, false},
        {"offset_ohm", [](const M& m) -> std::optional<double> { return m.offset_ohm; }},
        {"offset_percent", [](const M& m) { return m.offset_percent; }},
    }};
    return kFigures;
}

ObservedOrder ObservedOrderOf(double coarse, double middle, double fine) {
    const double d1 = coarse - middle;
    const double d2 = middle - fine;
    // Differences at the values' rounding are no convergence.
    const double noise =
        kConvergenceNoise * std::max({std::fabs(coarse), std::fabs(middle), std::fabs(fine)});
    if (!(std::fabs(d1) > noise) || !(std::fabs(d2) > noise) || (d1 > 0) != (d2 > 0)) return {};
    const double p = std::log2(d1 / d2);
    if (!(p >= kMinObservedOrder) || !std::isfinite(p)) return {};
    return {.order = p, .richardson = fine + (fine - middle) / (std::exp2(p) - 1)};
}

PhysicalDesignFault CheckConvergenceStudy(const PhysicalDesign& design, int levels) {
    const PhysicalDesignFault fault = CheckPhysicalDesign(design);
    if (fault != PhysicalDesignFault::kNone) return fault;
    const Mesh finest = RefinedMesh(MeshOf(design), levels - 1);
    if (finest.rows - 1 > kMaxCellsPerSide || finest.cols - 1 > kMaxCellsPerSide) {
        return PhysicalDesignFault::kTooManyCells;
    }
    if (EstimatedBytes(design, finest) > kMemoryBudgetBytes) {
        return PhysicalDesignFault::kMemory;
    }
    return PhysicalDesignFault::kNone;
}

ConvergenceStudy StudyConvergence(
    const PhysicalDesign& design, std::span<const double> fields, int levels, double window,
    const std::function<bool(int level, int k, const PhysicalPoint& point)>& each,
    RunWatch* watch) {
    ConvergenceStudy study;
    const std::span<const FigureForm> forms = PhysicalFigures();
    for (const FigureForm& form : forms)
        study.figures.push_back({.name = form.name, .values = {}, .observed = {}});
    const Mesh coarsest = MeshOf(design);
    for (int level = 0; level < levels; ++level) {
        const Mesh mesh = RefinedMesh(coarsest, level);
        study.meshes.push_back(mesh);
        CurveOptions options;
        if (each) {
            options.each = [&](int k, const PhysicalPoint& point) { return each(level, k, point); };
        }
        options.watch = watch;
        const PhysicalCurve curve = RunPhysicalCurve(design, mesh, fields, options);
        if (curve.stopped) {
            study.stopped = true;
            return study;
        }
        const std::optional<PhysicalMetrics> metrics = PhysicalMetricsOf(curve.points, window);
        for (std::size_t f = 0; f < forms.size(); ++f) {
            study.figures[f].values.push_back(metrics ? forms[f].value(*metrics) : std::nullopt);
        }
    }
    for (std::size_t f = 0; f < forms.size(); ++f) {
        FigureConvergence& figure = study.figures[f];
        const std::size_t n = figure.values.size();
        if (n < 3 || !forms[f].smooth) continue;
        const auto& v = figure.values;
        if (v[n - 3] && v[n - 2] && v[n - 1]) {
            figure.observed = ObservedOrderOf(*v[n - 3], *v[n - 2], *v[n - 1]);
        }
    }
    return study;
}

}  // namespace velmorin

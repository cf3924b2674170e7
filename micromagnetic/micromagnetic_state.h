// The state of a micromagnetic sensor element, stepped from field to field:
// what a curve does at each of its points and what the Inspector does at
// each field entered.
//
// A step sets the media field H (A/m, along the design's direction, uniform
// or decaying: micromagnetic_model.h), relaxes the magnetization from the
// state before (the first step from the uniform state the element's bias
// sets: micromagnetic_model.h), checks that the relaxed state is a minimum against a
// uniform in-plane turn (relaxing again from a turn that lowers the energy),
// and solves the current flow through it.
//
// On a smooth stretch of a path the relaxation starts from the last two
// states extrapolated to the new field, m + r (m - m_before) normalised per
// cell, r = (H - H_last) / (H_last - H_before), which saves about a fifth of
// the minimiser's steps; only where 0 < r <= 1 and no cell turned by more
// than kPredictedTurn in the last step, so a jump (a switching event, a
// turning point of the path) is never extrapolated and the state before
// alone decides where the relaxation goes.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "magnetics/effective_field.h"
#include "magnetics/hysteresis.h"
#include "micromagnetic/micromagnetic_model.h"
#include "support/run_watch.h"

namespace velmorin::micromagnetic {

// The uniform turn of the stability check, rad.
inline constexpr double kProbeTurn = 0.02;
// The largest turn of a cell in the last step that is still extrapolated.
inline constexpr double kPredictedTurn = 0.2;
// The minimiser's torque tolerance, of Ms.
inline constexpr double kTorqueTolerance = 1e-6;

struct StatePoint {
    double field = 0;  // H, A/m
    magnetics::Branch branch = magnetics::Branch::kUp;
    double resistance_ohm = 0;
    magnetics::Vec3 mean;   // <m>
    double energy = 0;      // J, the total
    bool settled = false;   // relaxed below the torque tolerance
    bool converged = true;  // the current flow reached its tolerance
    long steps = 0;         // the minimiser's steps, over its runs
    long evaluations = 0;   // of the effective field
};

// A state as it is shown: its point, the element's cells, m and the current
// density per cell ((Jx, Jy), A/m^2 at 1 mA), the film's cell order.
struct StateSnapshot {
    StatePoint point;
    ElementMesh mesh;
    magnetics::VectorField m;
    std::vector<double> density;
};

class SensorState {
  public:
    // The element on its own mesh, or on `mesh`; needs a design without a
    // MicromagneticFault there. Field and current flow run on `threads`
    // threads with the same results for any number. Throws std::bad_alloc,
    // and std::system_error when a thread cannot start.
    explicit SensorState(const MicromagneticDesign& design, int threads = 1);
    SensorState(const MicromagneticDesign& design, const ElementMesh& mesh, int threads = 1);
    ~SensorState();
    SensorState(const SensorState&) = delete;
    SensorState& operator=(const SensorState&) = delete;

    const ElementMesh& Mesh() const { return mesh_; }
    const magnetics::Film& EngineFilm() const { return field_->film(); }
    // m per cell, the film's order (x fastest); empty before the first step.
    const magnetics::VectorField& M() const { return m_; }
    bool Started() const { return started_; }

    // The state at `field` from the current one. With a watch it stops
    // between the minimiser's steps once the watch is stopped, returning
    // nullopt (the state is then that of its last whole step); the work is
    // the caller's to count.
    std::optional<StatePoint> Step(double field, magnetics::Branch branch,
                                   RunWatch* watch = nullptr);

    // The current density of the current state, (Jx, Jy) per cell at 1 mA.
    std::vector<double> CurrentDensity();
    // The current state with `point` (the last step's), its current density
    // solved.
    StateSnapshot Snapshot(const StatePoint& point);

    // Forgets the state: the next step starts afresh.
    void Reset();

  private:
    void SetField(double field);
    magnetics::Vec3 StartDirection() const;
    void Predict(double field);
    // Relaxes m, counting into `point`; false when stopped.
    bool Relax(StatePoint& point, RunWatch* watch);
    // A turn of the state that lowers the energy, into `turned`, or false.
    bool LowerTurn(double energy, double magnitude, StatePoint& point);
    std::vector<double> Interleaved() const;

    MicromagneticDesign design_;
    ElementMesh mesh_;
    magnetics::Vec3 direction_;
    std::vector<double> profile_;
    magnetics::VectorField hard_bias_;
    std::unique_ptr<magnetics::EffectiveField> field_;
    std::unique_ptr<MagnetizationSolver> flow_;
    magnetics::VectorField m_, before_, turned_, h_;
    bool started_ = false;
    int steps_taken_ = 0;  // since the start: the predictor needs two
    double field_last_ = 0, field_before_ = 0;
};

}  // namespace velmorin::micromagnetic

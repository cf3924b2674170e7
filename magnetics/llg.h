// Dynamics: the Landau-Lifshitz-Gilbert equation, by the adaptive
// Dormand-Prince 5(4) Runge-Kutta method with error control and
// renormalisation.
//
//     dm/dt = -gamma0 / (1 + alpha^2) (m x H_eff + alpha m x (m x H_eff)),
//     gamma0 = mu0 gamma, gamma = 1.7595e11 rad/(T s)  (t in s, H in A/m)
//
// per free cell (cells of Ms 0 and fixed cells stay). A step of dt takes the
// seven stages of Dormand and Prince (J. Comput. Appl. Math. 6, 19 (1980)),
// the last at the new state, which is the first of the next step (first
// same as last). Its error is the largest |m5 - m4| over the cells, the
// difference of the embedded fourth- and fifth-order solutions; a step is
// accepted when that is at most `tolerance`, and the next dt is
// dt 0.9 (tolerance / error)^(1/5), between 1/5 and 5 times the last, at
// most `max_step`. An accepted state is normalised cell by cell.
//
// Closed form the tests hold it to: a single cell in a field H along z
// precesses at gamma0 H / (1 + alpha^2) while its polar angle follows
// tan(theta/2) = tan(theta0/2) exp(-alpha gamma0 H t / (1 + alpha^2)), the
// error of fixed steps falling as dt^5. With alpha = 0 the energy is
// conserved; with alpha > 0 it falls.
#pragma once

#include <functional>
#include <vector>

#include "magnetics/effective_field.h"
#include "magnetics/outcome.h"

namespace velmorin::magnetics {

inline constexpr double kGamma0 = kMu0 * kGamma;  // m / (A s)

struct EvolveOptions {
    double tolerance = 1e-5;    // largest |m5 - m4| of a step
    double first_step = 1e-13;  // s
    double max_step = 1e-11;    // s
    RunWatch* watch = nullptr;
};

class Llg {
  public:
    // Integrates m in place, from time 0. m must be a state of the field's
    // film.
    Llg(EffectiveField& field, VectorField& m, const EvolveOptions& options = {});

    // Steps on to time `t` (s), the last step shortened to land on it:
    // Outcome kSettled there, or kStopped at the last whole step.
    Outcome AdvanceTo(double t);

    // One step of exactly dt, without error control (the order test).
    void FixedStep(double dt);

    double Time() const { return time_; }
    // At the current state.
    const Energies& energies() const { return energies_; }
    const VectorField& Field() const { return h_; }
    double MaxTorque() const;
    long Accepted() const { return accepted_; }
    long Rejected() const { return rejected_; }
    double NextStep() const { return dt_; }

    // Called after every accepted step, with the new time and energies.
    std::function<void(double t, const Energies&)> on_step;

  private:
    // The cells in chunks of kChunk, the team's tasks: fixed, so that
    // nothing depends on the number of threads.
    static constexpr std::size_t kChunk = 16384;
    int Chunks() const;
    // k = dm/dt at m with field h.
    void Torque(const VectorField& m, const VectorField& h, VectorField& k);
    // Tries one step of dt from (m_, k_[0]); the state and k_[0] are replaced
    // when accepted. Returns the error.
    double TryStep(double dt, bool control);

    EffectiveField& field_;
    VectorField& m_;
    EvolveOptions options_;
    double prefactor_ = 0;  // -gamma0 / (1 + alpha^2)
    double alpha_ = 0;
    double time_ = 0;
    double dt_ = 0;
    long accepted_ = 0, rejected_ = 0;
    std::vector<double> free_;  // 1 for a free cell, else 0
    std::vector<double> err_, chunk_error_;
    VectorField k_[7];
    VectorField stage_, h_, next_h_;
    Energies energies_, next_energies_;
};

}  // namespace velmorin::magnetics

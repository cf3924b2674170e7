// Static states: the energy minimised by steepest descent on the sphere,
// Barzilai-Borwein step lengths and a norm-preserving (Cayley) update
// (Exl, Bance, Reichel, Schrefl, Stimming & Mauser, J. Appl. Phys. 115,
// 17D118 (2014)).
//
// With h = H_eff / Ms_max (dimensionless; Ms_max the largest Ms of the
// film) and w = m x h per free cell, a step of length tau is
//     m' = ((1 - tau^2 |w|^2 / 4) m + tau w x m) / (1 + tau^2 |w|^2 / 4),
// the solution of m' - m = tau/2 w x (m + m'), which keeps |m'| = 1
// (w x m = h - (m.h) m is the direction of steepest descent). The step lengths alternate
// between the two Barzilai-Borwein quotients of the last step, s = m' - m,
// y = g' - g with g = -(w x m): tau = s.s / s.y and tau = s.y / y.y; where
// s.y <= 0 the last tau is doubled. A step turns no cell by more than
// kMaxTurn, and a step that raises the energy (beyond its rounding,
// 1e-13 of the terms' magnitudes) is taken back and tried at a quarter of
// its length: the energy never rises from one accepted step to the next.
//
// The run stops when the largest torque max |m x h| of the free cells falls
// below `torque` (Outcome kSettled), or after `max_steps` steps, or when
// steps no longer lower the energy (kUnsettled: not an equilibrium), or
// when its watch is stopped (kStopped).
#pragma once

#include <functional>

#include "magnetics/effective_field.h"
#include "magnetics/outcome.h"

namespace velmorin::magnetics {

struct RelaxStep {
    long step = 0;
    double max_torque = 0;  // A/m
    Energies energies;
};

struct RelaxOptions {
    double torque = 1e-6;  // of Ms_max
    long max_steps = 100000;
    RunWatch* watch = nullptr;
    std::function<void(const RelaxStep&)> on_step;  // after each accepted step
};

struct RelaxResult {
    Outcome outcome = Outcome::kUnsettled;
    long steps = 0;         // accepted
    long evaluations = 0;   // of the field
    double max_torque = 0;  // A/m, at the final state
    Energies energies;      // at the final state
};

inline constexpr double kMaxTurn = 0.2;  // rad per step

// Relaxes m (a state of the field's film) in place.
RelaxResult Relax(EffectiveField& field, VectorField& m, const RelaxOptions& options = {});

}  // namespace velmorin::magnetics

// How a run of the engine ended, and how it is watched from outside.
//
// A run handed a watch (support/run_watch.h) adds one unit of work per cell
// of every field evaluation (a step of the minimiser evaluates once, an
// integrator step six times, a rejected one too) and looks at the stop flag
// between steps, never inside one: a stopped run ends at its next step with
// Outcome kStopped, and its state is that of its last whole step.
#pragma once

#include "support/run_watch.h"

namespace velmorin::magnetics {

using velmorin::RunWatch;

enum class Outcome {
    kSettled,    // the minimiser met its torque tolerance; an integrator reached its time
    kUnsettled,  // the minimiser's step limit came first: the state is not an equilibrium
    kStopped,    // its watch was stopped
};

}  // namespace velmorin::magnetics

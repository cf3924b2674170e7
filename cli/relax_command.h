// velmorin-cli relax: the film's static state by energy minimisation
// (magnetics/relax.h) from a start state in the applied and bias fields;
// the state as OVF 2.0 and its row of the states table
// (export/magnetics_files.h).
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/magnetic_options.h"
#include "magnetics/relax.h"

namespace velmorin::cli {

class RelaxCommand : public Command {
  public:
    void Add(CommandLine& line) override;
    // Writes the table (and the state's file, when asked), whole or not at
    // all. Status 2 with one line naming the option for bad options, a film
    // beyond the engine's limits or the memory budget, or a start file that
    // cannot be read or is not on the film's mesh; 1 when an output cannot be
    // written. A state that did not settle is written as such (settled 0)
    // with a warning.
    int Run(const CommandLine& line, std::ostream& out, std::ostream& err) const override;

  private:
    // 0, or kOutputError after one line on `err` for a target that cannot be
    // written.
    int CheckTargets(std::ostream& err) const;
    // The warning of a state that did not settle, then the state's file and
    // the table.
    int WriteOutputs(const magnetics::Film& film, const magnetics::VectorField& m,
                     const magnetics::RelaxResult& r, std::ostream& err) const;

    MagneticOptions film_;
    double torque_ = 1e-6;
    int max_steps_ = 100000;
    std::optional<std::string> state_;
    std::string output_ = "-";
};

// What relax, loop and evolve share of a relaxation's options: the torque
// tolerance and the step limit, as the help names them.
ValueForm<double> TorqueTolerance();
ValueForm<int> StepLimit();

}  // namespace velmorin::cli

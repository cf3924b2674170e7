// velmorin-cli evolve: the film's dynamics by the Landau-Lifshitz-Gilbert
// equation (magnetics/llg.h) from a start state in the applied and bias
// fields; a row of the dynamics table every interval
// (export/magnetics_files.h), the states as OVF 2.0 on request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/magnetic_options.h"

namespace velmorin::cli {

class EvolveCommand : public Command {
  public:
    void Add(CommandLine& line) override;
    // Writes the table (and the states' files, when asked), whole or not at
    // all, after the run. Status 2 with one line naming the option for bad
    // options (a time or interval not above 0, more rows than the table
    // takes), a film beyond the engine's limits or the memory budget (the
    // states kept for --snapshots included), or a start file that cannot be
    // read or is not on the film's mesh; 1 when an output cannot be written.
    int Run(const CommandLine& line, std::ostream& out, std::ostream& err) const override;

  private:
    // The dynamics' table and, with --snapshots, the state at each row.
    struct DynamicsRun {
        std::string table;
        std::vector<magnetics::VectorField> states;
    };

    // 0, or kOutputError after one line on `err` for a target that cannot be
    // written.
    int CheckTargets(std::ostream& err) const;
    // The dynamics from `m`, left at the last state, a row at every
    // interval, with the progress of a long run.
    DynamicsRun RunDynamics(const magnetics::Film& film, magnetics::VectorField& m,
                            std::size_t rows, double time, double every, int threads) const;
    // The snapshots' and the last state's files, then the table.
    int WriteOutputs(const magnetics::Film& film, const magnetics::VectorField& m,
                     const DynamicsRun& run, std::size_t rows, double time, double every,
                     std::ostream& err) const;

    MagneticOptions film_;
    std::optional<double> time_;
    std::optional<double> every_;
    double tolerance_ = 1e-5;
    std::optional<std::string> snapshots_;
    std::optional<std::string> state_;
    std::string output_ = "-";
};

// The most rows a dynamics table takes (--time / --every).
inline constexpr double kMaxDynamicsRows = 1e6;

}  // namespace velmorin::cli

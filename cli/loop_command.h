// velmorin-cli loop: the film's hysteresis loop (magnetics/hysteresis.h), a
// relaxed state at every field of a path along a direction, each from the
// state before; the states table (export/magnetics_files.h), the states as
// OVF 2.0 on request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/magnetic_options.h"

namespace velmorin::cli {

// The path's defaults: -50 kA/m to 50 kA/m across the track.
inline constexpr double kLoopFrom = -50e3, kLoopTo = 50e3;  // A/m

class LoopCommand : public Command {
  public:
    void Add(CommandLine& line) override;
    // Writes the table (and the states' files, when asked), whole or not at
    // all, after the loop. Status 2 with one line naming the option for bad
    // options, a film beyond the engine's limits or the memory budget (the
    // states kept for --states included), or a start file that cannot be
    // read or is not on the film's mesh; 1 when an output cannot be written.
    // States that did not settle are written as such (settled 0), with a
    // warning naming how many.
    int Run(const CommandLine& line, std::ostream& out, std::ostream& err) const override;

  private:
    // The loop's states table, its states when they are kept, and how many
    // did not settle.
    struct LoopRun {
        std::string table;
        std::vector<magnetics::VectorField> states;
        int unsettled = 0;
    };

    // 0, or kOutputError after one line on `err` for a target that cannot be
    // written.
    int CheckTargets(std::ostream& err) const;
    // The loop along `path` from `m`, left at the last state, with the
    // progress of a long run.
    LoopRun RunPath(const magnetics::Film& film, magnetics::VectorField& m,
                    const std::vector<magnetics::LoopField>& path, magnetics::Vec3 direction,
                    int threads) const;
    // The warning of unsettled states, then the states' files and the table.
    int WriteOutputs(const magnetics::Film& film, const magnetics::VectorField& m,
                     const LoopRun& run, const std::vector<magnetics::LoopField>& path,
                     std::ostream& err) const;

    MagneticOptions film_;
    std::optional<double> from_, to_;  // A/m
    int points_ = 101;
    std::optional<magnetics::Vec3> direction_;
    std::string branches_ = "both";
    double torque_ = 1e-6;
    int max_steps_ = 100000;
    std::optional<std::string> states_;
    std::optional<std::string> state_;
    std::string output_ = "-";
};

}  // namespace velmorin::cli

// What the micromagnetic commands (relax, evolve, loop) share: the film's
// options (design/magnetic_film.h), the start state, the files of states,
// the threads, and their long runs' progress.
//
// Start: --start m.ovf (OVF 1.0 or 2.0, its mesh the film's) or --initial
// X,Y,Z (a uniform state; each command has its own default), not both.
// States are written as OVF 2.0 (export/magnetics_files.h), text or Binary 8
// (--data), each file whole or not at all, only after the run ends.
//
// Threads: one for every 32768 cells, at most the cores of the process's
// pool; results do not depend on them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/long_run.h"
#include "design/magnetic_film.h"
#include "magnetics/effective_field.h"
#include "support/checked.h"

namespace velmorin::cli {

// A file's name as the engine's commands show it in their messages.
std::string ShownPath(const std::string& path);

class MagneticOptions {
  public:
    struct Fields {
        bool applied = true;  // --field (a loop sets its own)
    };
    // Declares the film's options, --bias-field, --field when asked,
    // --start and --initial (whose default the help names) and --data.
    void Add(CommandLine& line, CLI::App* command, Fields fields,
             const std::string& initial_default);

    // The film of the options given, or one line naming the option.
    Checked<magnetics::Film> Film(const CommandLine& line) const;
    const MagneticInputs& Inputs() const { return inputs_; }

    // The start state: --start's, or --initial's, or `initial` (a direction)
    // when neither is given; one line naming the option otherwise.
    Checked<magnetics::VectorField> Start(const magnetics::Film& film,
                                          magnetics::Vec3 initial) const;
    bool InitialGiven(const CommandLine& line) const;

    // Threads for a run on the film.
    static int Threads(const magnetics::Mesh& mesh);

    // Whether the states go to the files as Binary 8.
    bool Binary() const { return data_ == "binary"; }

    // A note on standard error where the cells are much larger than the
    // exchange length, and they cannot resolve the magnetization's turns.
    static void NoteCellSize(const magnetics::Film& film, std::ostream& err);

    // Writes one state as OVF 2.0 to `path`, or says why not (to follow the
    // file's name).
    Checked<void> WriteState(const std::string& path, const magnetics::Film& film,
                             const magnetics::VectorField& m, const std::string& title,
                             std::vector<std::string> descriptions) const;

    // What every run of the engine writes last: its final state to `state`
    // when one is asked for, then its table to `output`. 0, or kOutputError
    // once the file that failed is named on `err`.
    int WriteLastStateAndTable(const std::optional<std::string>& state, const magnetics::Film& film,
                               const magnetics::VectorField& m,
                               std::vector<std::string> descriptions, const std::string& output,
                               const std::string& table, std::ostream& err) const;

    // The film's parameters as the descriptions of its OVF files.
    std::vector<std::string> Descriptions() const;

  private:
    static constexpr std::size_t kKeys = static_cast<std::size_t>(MagneticKey::kBiasField) + 1;
    // Each option's text as given, checked when it was read.
    std::array<std::optional<std::string>, kKeys> texts_{};
    mutable MagneticInputs inputs_;
    std::optional<std::string> start_;
    std::optional<magnetics::Vec3> initial_;
    std::string data_ = "text";
};

// The progress of an engine run on a LongRun: the engine runs on a watch of
// its own, stopped when the command's is, and the command reports how far
// it is as a fraction of the whole.
class EngineProgress {
  public:
    static constexpr double kUnits = 1e6;

    explicit EngineProgress(LongRun& run) : run_(run) {}
    RunWatch* Watch() { return &engine_; }
    // Reports `fraction` done (only more than before counts) and stops the
    // engine's watch when the command's was stopped.
    void Report(double fraction);

  private:
    LongRun& run_;
    RunWatch engine_;
    std::uint64_t reported_ = 0;
};

// The work of a run of about `evaluations` field evaluations of the film,
// for LongRun's estimate.
Work EngineWork(const magnetics::Mesh& mesh, double evaluations, int threads);

// The help's paragraph on what the engine's runs cost.
std::string EngineCostHelp();

// The numbered file of a state: PREFIX, the number in six digits or more,
// ".ovf" ("m" and 12: "m000012.ovf").
std::string NumberedFile(const std::string& prefix, std::size_t number);

}  // namespace velmorin::cli

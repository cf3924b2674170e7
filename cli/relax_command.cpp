#include "cli/relax_command.h"

#include <cmath>

#include "export/magnetics_files.h"
#include "export/output_file.h"
#include "magnetics/relax.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin::cli {
namespace {

// A relaxation's evaluations, for the estimate.
constexpr double kRelaxEvaluations = 2000;

}  // namespace

ValueForm<double> TorqueTolerance() {
    return DecimalNumber(1e-15, 1, "TOL");
}

ValueForm<int> StepLimit() {
    return WholeNumber(1, 100000000, "N");
}

void RelaxCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "relax",
        "Relax the film's magnetization to a static state by energy minimisation (steepest "
        "descent with Barzilai-Borwein steps) in the applied and bias fields, with exchange, "
        "anisotropy and demagnetization; print its row of the states table and write the state "
        "as OVF 2.0");
    film_.Add(line, command_, {.applied = true}, "0 deg (along the track)");
    line.AddOption(command_, "--torque", torque_,
                   "Settled when the largest torque |m x H| / Ms falls below this",
                   TorqueTolerance());
    line.AddOption(command_, "--max-steps", max_steps_,
                   "Steps before a state that has not settled is given up (and said so)",
                   StepLimit());
    line.AddOption(command_, "--state", state_, {}, "Write the state as an OVF 2.0 file",
                   FileName("FILE.ovf"));
    line.AddOption(command_, "--output", output_, "File to write the table to, whole or not at all",
                   FileName("FILE", "a file name, or - for standard output"));
    command_->footer(Help({EngineCostHelp(), StopHelp()}));
}

int RelaxCommand::Run(const CommandLine& line, std::ostream& /*out*/, std::ostream& err) const {
    const Checked<magnetics::Film> film = film_.Film(line);
    if (!film.ok()) {
        Complain(err, film.Reason());
        return kUsageError;
    }
    const Checked<magnetics::VectorField> start = film_.Start(film.Value(), {1, 0, 0});
    if (!start.ok()) {
        Complain(err, start.Reason());
        return kUsageError;
    }
    if (const int status = CheckTargets(err); status != 0) return status;
    MagneticOptions::NoteCellSize(film.Value(), err);

    const magnetics::Mesh& mesh = film.Value().mesh;
    const int threads = MagneticOptions::Threads(mesh);
    magnetics::EffectiveField field(film.Value(), {true, threads});
    field.zeeman().SetApplied(film_.Inputs().field);
    field.zeeman().SetBias(film_.Inputs().bias_field);
    magnetics::VectorField m = start.Value();

    LongRun long_run(EngineWork(mesh, kRelaxEvaluations, threads));
    EngineProgress progress(long_run);
    magnetics::RelaxOptions options;
    options.torque = torque_;
    options.max_steps = max_steps_;
    options.watch = progress.Watch();
    double first = 0;
    const double scale = field.film().LargestMs();
    options.on_step = [&](const magnetics::RelaxStep& s) {
        // How far the torque has come down on the log scale to its tolerance.
        const double w = s.max_torque / scale;
        if (first == 0) first = std::max(w, torque_ * 10);
        progress.Report(w > 0 ? std::log(first / w) / std::log(first / torque_) : 1);
    };
    const magnetics::RelaxResult r = magnetics::Relax(field, m, options);
    long_run.End();
    return WriteOutputs(film.Value(), m, r, err);
}

int RelaxCommand::CheckTargets(std::ostream& err) const {
    if (const Checked<void> check = CheckOutput(output_); !check.ok()) {
        Complain(err, "--output " + ShownPath(output_) + " " + check.Reason());
        return kOutputError;
    }
    if (state_) {
        if (const Checked<void> check = CheckOutput(*state_); !check.ok()) {
            Complain(err, "--state " + ShownPath(*state_) + " " + check.Reason());
            return kOutputError;
        }
    }
    return 0;
}

int RelaxCommand::WriteOutputs(const magnetics::Film& film, const magnetics::VectorField& m,
                               const magnetics::RelaxResult& r, std::ostream& err) const {
    const bool settled = r.outcome == magnetics::Outcome::kSettled;
    if (!settled) {
        Complain(err, "warning: the state did not settle within " + std::to_string(r.steps) +
                          " steps (largest torque " + ShortestText(r.max_torque) +
                          " A/m); it is written as unsettled");
    }
    const StateRow row{.point = 0,
                       .branch = 0,
                       .along = 0,
                       .external = film_.Inputs().field + film_.Inputs().bias_field,
                       .mean = magnetics::MeanMagnetization(film, m),
                       .energies = r.energies,
                       .max_torque = r.max_torque,
                       .settled = settled,
                       .steps = r.steps};
    std::vector<std::string> descriptions = film_.Descriptions();
    descriptions.push_back(std::string("relaxed: ") + (settled ? "settled" : "not settled") +
                           " after " + std::to_string(r.steps) + " steps");
    return film_.WriteLastStateAndTable(state_, film, m, std::move(descriptions), output_,
                                        StatesTableHeader() + StatesTableRow(row), err);
}

}  // namespace velmorin::cli

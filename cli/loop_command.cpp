#include "cli/loop_command.h"

#include <algorithm>
#include <cmath>

#include "cli/relax_command.h"
#include "export/magnetics_files.h"
#include "export/output_file.h"
#include "magnetics/hysteresis.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin::cli {
namespace {

// A point's relaxation from the state before, for the estimate.
constexpr double kPointEvaluations = 300;
constexpr int kMaxPoints = 100000;

ValueForm<double> FieldForm(std::string placeholder) {
    return {std::move(placeholder), "a field, in kA/m or with A/m, kA/m, Oe, mT or T",
            [](const std::string& text) { return FieldMagnitudeFromText(text); }};
}

}  // namespace

void LoopCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "loop",
        "Trace the film's hysteresis loop: the applied field along a direction from one "
        "magnitude to another and back, the magnetization relaxed at every field from the "
        "state before; print the states table (the field, <m>, each energy and the largest "
        "torque a row) and write the states as OVF 2.0 on request");
    film_.Add(line, command_, {.applied = false}, "along the first field");
    line.AddOption(command_, "--from", from_, "-50 kA/m",
                   "The first field's magnitude (kA/m, or with a unit)", FieldForm("H"));
    line.AddOption(command_, "--to", to_, "50 kA/m", "The turning point's magnitude",
                   FieldForm("H"));
    line.AddOption(command_, "--points", points_, "Fields on each branch, both ends included",
                   WholeNumber(2, kMaxPoints, "N"));
    line.AddOption(command_, "--direction", direction_, "90 deg",
                   "The field's direction (90 deg: across the track, as the media field "
                   "enters). Along an axis of the film's symmetry, a state of that symmetry "
                   "meets no torque to break it and may settle in it (a saddle): turn the "
                   "field a degree or two, or give a bias",
                   ValueForm<magnetics::Vec3>{
                       "DIR",
                       "an angle in the plane from the track, in deg (or "
                       "rad), or a direction X,Y,Z",
                       [](const std::string& text) { return DirectionFromText(text); }});
    line.AddOption(command_, "--branches", branches_,
                   "both: from --from to --to and back; up: the rising branch alone, from the "
                   "lower to the higher; down: the falling one",
                   OneOf({"both", "up", "down"}, "WHICH"));
    line.AddOption(command_, "--torque", torque_,
                   "A state is settled when the largest torque |m x H| / Ms falls below this",
                   TorqueTolerance());
    line.AddOption(command_, "--max-steps", max_steps_,
                   "Steps of a state before it is given up (and said so)", StepLimit());
    line.AddOption(command_, "--states", states_, {},
                   "Write every point's state as PREFIX000000.ovf, PREFIX000001.ovf, ... (the "
                   "point's number; the folder must exist)",
                   FileName("PREFIX"));
    line.AddOption(command_, "--state", state_, {}, "Write the last state as an OVF 2.0 file",
                   FileName("FILE.ovf"));
    line.AddOption(command_, "--output", output_, "File to write the table to, whole or not at all",
                   FileName("FILE", "a file name, or - for standard output"));
    command_->footer(Help({EngineCostHelp(), StopHelp()}));
}

int LoopCommand::Run(const CommandLine& line, std::ostream& /*out*/, std::ostream& err) const {
    const Checked<magnetics::Film> film = film_.Film(line);
    if (!film.ok()) {
        Complain(err, film.Reason());
        return kUsageError;
    }
    const double given_from = from_.value_or(kLoopFrom), given_to = to_.value_or(kLoopTo);
    const magnetics::Vec3 direction = direction_.value_or(magnetics::Vec3{0, 1, 0});
    if (given_from == given_to) {
        Complain(err, "--from and --to are the same field; a loop needs two");
        return kUsageError;
    }
    double from = given_from, to = given_to;
    if (branches_ != "both") {
        const bool up = branches_ == "up";
        from = up ? std::min(given_from, given_to) : std::max(given_from, given_to);
        to = up ? std::max(given_from, given_to) : std::min(given_from, given_to);
    }
    const std::vector<magnetics::LoopField> path =
        magnetics::LoopPath(direction, from, to, points_, branches_ == "both");
    const magnetics::Mesh& mesh = film.Value().mesh;
    const int threads = MagneticOptions::Threads(mesh);
    if (states_) {
        const double bytes = static_cast<double>(MagneticRunBytes(mesh, threads)) +
                             static_cast<double>(path.size()) * 3 * sizeof(double) *
                                 static_cast<double>(mesh.Cells());
        if (bytes > static_cast<double>(kMemoryBudgetBytes)) {
            Complain(err, "--states: " + std::to_string(path.size()) + " states of " +
                              std::to_string(mesh.Cells()) + " cells need about " +
                              ShortestText(std::round(bytes / (1 << 30) * 100) / 100) +
                              " GiB, more than the memory budget; take fewer (--points)");
            return kUsageError;
        }
    }
    // Saturated along the first field unless the start is given.
    const magnetics::Vec3 first =
        from != 0 ? (from > 0 ? 1.0 : -1.0) * direction : magnetics::Vec3{1, 0, 0};
    const Checked<magnetics::VectorField> start = film_.Start(film.Value(), first);
    if (!start.ok()) {
        Complain(err, start.Reason());
        return kUsageError;
    }
    if (const int status = CheckTargets(err); status != 0) return status;
    MagneticOptions::NoteCellSize(film.Value(), err);

    magnetics::VectorField m = start.Value();
    const LoopRun run = RunPath(film.Value(), m, path, direction, threads);
    return WriteOutputs(film.Value(), m, run, path, err);
}

int LoopCommand::CheckTargets(std::ostream& err) const {
    if (const Checked<void> check = CheckOutput(output_); !check.ok()) {
        Complain(err, "--output " + ShownPath(output_) + " " + check.Reason());
        return kOutputError;
    }
    for (const auto* target : {&state_, &states_}) {
        if (!*target) continue;
        const std::string file = target == &state_ ? **target : NumberedFile(**target, 0);
        if (const Checked<void> check = CheckOutput(file); !check.ok()) {
            Complain(err, std::string(target == &state_ ? "--state " : "--states ") +
                              ShownPath(file) + " " + check.Reason());
            return kOutputError;
        }
    }
    return 0;
}

LoopCommand::LoopRun LoopCommand::RunPath(const magnetics::Film& film, magnetics::VectorField& m,
                                          const std::vector<magnetics::LoopField>& path,
                                          magnetics::Vec3 direction, int threads) const {
    const magnetics::Mesh& mesh = film.mesh;
    magnetics::EffectiveField field(film, {true, threads});
    field.zeeman().SetBias(film_.Inputs().bias_field);

    LongRun long_run(
        EngineWork(mesh, kPointEvaluations * static_cast<double>(path.size()), threads));
    EngineProgress progress(long_run);
    magnetics::RelaxOptions options;
    options.torque = torque_;
    options.max_steps = max_steps_;
    options.watch = progress.Watch();
    const double points = static_cast<double>(path.size());
    std::size_t done = 0;
    double first_torque = 0;
    const double scale = field.film().LargestMs();
    options.on_step = [&](const magnetics::RelaxStep& s) {
        const double w = s.max_torque / scale;
        if (first_torque == 0) first_torque = std::max(w, torque_ * 10);
        const double part =
            w > 0 ? std::log(first_torque / w) / std::log(first_torque / torque_) : 1;
        progress.Report((static_cast<double>(done) + std::clamp(part, 0.0, 1.0)) / points);
    };

    LoopRun run;
    run.table = StatesTableHeader();
    const magnetics::Vec3 bias = film_.Inputs().bias_field;
    magnetics::Loop(
        field, m, path, options,
        [&](const magnetics::LoopPoint& p, const magnetics::VectorField& state) {
            const bool settled = p.outcome == magnetics::Outcome::kSettled;
            run.unsettled += settled ? 0 : 1;
            run.table += StatesTableRow({.point = static_cast<int>(done),
                                         .branch = p.at.branch == magnetics::Branch::kUp ? 1 : -1,
                                         .along = magnetics::Dot(p.at.field, direction),
                                         .external = p.at.field + bias,
                                         .mean = p.mean,
                                         .energies = p.energies,
                                         .max_torque = p.max_torque,
                                         .settled = settled,
                                         .steps = p.steps});
            if (states_) run.states.push_back(state);
            ++done;
            first_torque = 0;
            progress.Report(static_cast<double>(done) / points);
        });
    long_run.End();
    return run;
}

int LoopCommand::WriteOutputs(const magnetics::Film& film, const magnetics::VectorField& m,
                              const LoopRun& run, const std::vector<magnetics::LoopField>& path,
                              std::ostream& err) const {
    if (run.unsettled > 0) {
        Complain(err, "warning: " + std::to_string(run.unsettled) + " of " +
                          std::to_string(path.size()) + " states did not settle within " +
                          std::to_string(max_steps_) + " steps; they are written as unsettled");
    }
    const magnetics::Vec3 bias = film_.Inputs().bias_field;
    const std::vector<std::string> descriptions = film_.Descriptions();
    if (states_) {
        for (std::size_t k = 0; k < run.states.size(); ++k) {
            const std::string file = NumberedFile(*states_, k);
            std::vector<std::string> d = descriptions;
            d.push_back("field: " + FieldVectorText(path[k].field + bias));
            const Checked<void> written = film_.WriteState(file, film, run.states[k], "m", d);
            if (!written.ok()) {
                Complain(err, "--states " + ShownPath(file) + " " + written.Reason());
                return kOutputError;
            }
        }
    }
    return film_.WriteLastStateAndTable(state_, film, m, descriptions, output_, run.table, err);
}

}  // namespace velmorin::cli

#include "cli/evolve_command.h"

#include <cmath>

#include "export/magnetics_files.h"
#include "export/output_file.h"
#include "magnetics/llg.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin::cli {
namespace {

// Steps a nanosecond, for the estimate (standard problem 4 takes about 1500).
constexpr double kStepsPerNanosecond = 2000;

ValueForm<double> TimeForm(std::string placeholder) {
    return {std::move(placeholder), "a time above 0, in ns (or with s, ms, us, µs, ns, ps or fs)",
            [](const std::string& text) { return TimeFromText(text); }};
}

// Row k of `rows` at k intervals, the product rounded once; the last at the
// time.
double RowTime(std::size_t k, std::size_t rows, double time, double every) {
    return k + 1 == rows ? time : static_cast<double>(static_cast<long double>(k) * every);
}

}  // namespace

void EvolveCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "evolve",
        "Evolve the film's magnetization in time by the Landau-Lifshitz-Gilbert equation "
        "(adaptive Dormand-Prince RK45) in the applied and bias fields; print a row of the "
        "dynamics table (t, <m>, the energies, the field) every interval, and write the states "
        "as OVF 2.0 on request");
    film_.Add(line, command_, {.applied = true}, "0 deg (along the track)");
    line.AddOption(command_, "--time", time_, {}, "How long to evolve (required)", TimeForm("T"));
    line.AddOption(command_, "--every", every_, "the time / 100",
                   "Interval of the table's rows (and of the snapshots)", TimeForm("DT"));
    line.AddOption(command_, "--tolerance", tolerance_,
                   "The integrator's error a step, the largest |m5 - m4| of a cell",
                   DecimalNumber(1e-12, 1e-1, "TOL"));
    line.AddOption(command_, "--snapshots", snapshots_, {},
                   "Write the state every interval as PREFIX000000.ovf, PREFIX000001.ovf, ... "
                   "(the row's number; the folder must exist)",
                   FileName("PREFIX"));
    line.AddOption(command_, "--state", state_, {}, "Write the last state as an OVF 2.0 file",
                   FileName("FILE.ovf"));
    line.AddOption(command_, "--output", output_, "File to write the table to, whole or not at all",
                   FileName("FILE", "a file name, or - for standard output"));
    command_->footer(Help({EngineCostHelp(), StopHelp()}));
}

int EvolveCommand::Run(const CommandLine& line, std::ostream& /*out*/, std::ostream& err) const {
    if (!time_) {
        Complain(err, "--time is required: how long to evolve");
        return kUsageError;
    }
    const double time = *time_;
    const double every = every_.value_or(time / 100);
    if (every > time) {
        Complain(err, "--every " + QuotedText(line.GivenText("--every")) +
                          " is longer than --time " + QuotedText(line.GivenText("--time")));
        return kUsageError;
    }
    const double intervals = std::ceil(time / every * (1 - 1e-12));
    if (!(intervals + 1 <= kMaxDynamicsRows)) {
        Complain(err, "--every " + QuotedText(line.GivenText("--every")) + " gives " +
                          ShortestText(intervals + 1) + " rows, more than the " +
                          std::to_string(static_cast<long>(kMaxDynamicsRows)) + " a table takes");
        return kUsageError;
    }
    const Checked<magnetics::Film> film = film_.Film(line);
    if (!film.ok()) {
        Complain(err, film.Reason());
        return kUsageError;
    }
    const magnetics::Mesh& mesh = film.Value().mesh;
    const int threads = MagneticOptions::Threads(mesh);
    const std::size_t rows = static_cast<std::size_t>(intervals) + 1;
    if (snapshots_) {
        // The snapshots are kept until the run ends (a stopped run writes none).
        const double bytes =
            static_cast<double>(MagneticRunBytes(mesh, threads)) +
            static_cast<double>(rows) * 3 * sizeof(double) * static_cast<double>(mesh.Cells());
        if (bytes > static_cast<double>(kMemoryBudgetBytes)) {
            Complain(err, "--snapshots: " + std::to_string(rows) + " states of " +
                              std::to_string(mesh.Cells()) + " cells need about " +
                              ShortestText(std::round(bytes / (1 << 30) * 100) / 100) +
                              " GiB, more than the memory budget; take fewer (--every)");
            return kUsageError;
        }
    }
    const Checked<magnetics::VectorField> start = film_.Start(film.Value(), {1, 0, 0});
    if (!start.ok()) {
        Complain(err, start.Reason());
        return kUsageError;
    }
    if (const int status = CheckTargets(err); status != 0) return status;
    MagneticOptions::NoteCellSize(film.Value(), err);

    magnetics::VectorField m = start.Value();
    const DynamicsRun run = RunDynamics(film.Value(), m, rows, time, every, threads);
    return WriteOutputs(film.Value(), m, run, rows, time, every, err);
}

int EvolveCommand::CheckTargets(std::ostream& err) const {
    if (const Checked<void> check = CheckOutput(output_); !check.ok()) {
        Complain(err, "--output " + ShownPath(output_) + " " + check.Reason());
        return kOutputError;
    }
    for (const auto* path : {&state_, &snapshots_}) {
        if (!*path) continue;
        const std::string target = path == &state_ ? **path : NumberedFile(**path, 0);
        if (const Checked<void> check = CheckOutput(target); !check.ok()) {
            Complain(err, std::string(path == &state_ ? "--state " : "--snapshots ") +
                              ShownPath(target) + " " + check.Reason());
            return kOutputError;
        }
    }
    return 0;
}

EvolveCommand::DynamicsRun EvolveCommand::RunDynamics(const magnetics::Film& film,
                                                      magnetics::VectorField& m, std::size_t rows,
                                                      double time, double every,
                                                      int threads) const {
    const magnetics::Mesh& mesh = film.mesh;
    magnetics::EffectiveField field(film, {true, threads});
    const magnetics::Vec3 external = film_.Inputs().field + film_.Inputs().bias_field;
    field.zeeman().SetApplied(film_.Inputs().field);
    field.zeeman().SetBias(film_.Inputs().bias_field);

    LongRun long_run(EngineWork(mesh, 6 * kStepsPerNanosecond * time * 1e9, threads));
    EngineProgress progress(long_run);
    magnetics::EvolveOptions options;
    options.tolerance = tolerance_;
    options.watch = progress.Watch();
    magnetics::Llg llg(field, m, options);
    llg.on_step = [&](double t, const magnetics::Energies&) { progress.Report(t / time); };

    DynamicsRun run;
    run.table = DynamicsTableHeader();
    const auto row = [&](double t) {
        run.table += DynamicsTableRow({.time = t,
                                       .mean = magnetics::MeanMagnetization(field.film(), m),
                                       .energies = llg.energies(),
                                       .external = external,
                                       .max_torque = llg.MaxTorque()});
        if (snapshots_) run.states.push_back(m);
    };
    row(0);
    for (std::size_t k = 1; k < rows; ++k) {
        const double t = RowTime(k, rows, time, every);
        if (llg.AdvanceTo(t) == magnetics::Outcome::kStopped) break;
        row(t);
    }
    long_run.End();
    return run;
}

int EvolveCommand::WriteOutputs(const magnetics::Film& film, const magnetics::VectorField& m,
                                const DynamicsRun& run, std::size_t rows, double time, double every,
                                std::ostream& err) const {
    std::vector<std::string> descriptions = film_.Descriptions();
    if (snapshots_) {
        for (std::size_t k = 0; k < run.states.size(); ++k) {
            const std::string path = NumberedFile(*snapshots_, k);
            std::vector<std::string> d = descriptions;
            d.push_back("time: " + ShortestText(RowTime(k, rows, time, every)) + " s");
            const Checked<void> written = film_.WriteState(path, film, run.states[k], "m", d);
            if (!written.ok()) {
                Complain(err, "--snapshots " + ShownPath(path) + " " + written.Reason());
                return kOutputError;
            }
        }
    }
    descriptions.push_back("time: " + ShortestText(time) + " s");
    return film_.WriteLastStateAndTable(state_, film, m, std::move(descriptions), output_,
                                        run.table, err);
}

}  // namespace velmorin::cli

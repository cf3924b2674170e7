#include "cli/magnetic_options.h"

#include <algorithm>
#include <cmath>

#include "design/sensor_design.h"
#include "export/field_file.h"
#include "export/magnetics_files.h"
#include "export/output_file.h"
#include "export/ovf_reader.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin::cli {
namespace {

constexpr const char* kFilmGroup = "film options";
// Cells a thread: fewer, and the threads wait on each other more than they
// work.
constexpr std::size_t kCellsPerThread = 32768;
// Cell evaluations a second on a thread, for estimates (a little below what
// magnetics_bench measures).
constexpr double kEvaluationsPerSecond = 1.5e7;

}  // namespace

std::string ShownPath(const std::string& path) {
    return QuotedText(path, kShownNameCharacters);
}

void MagneticOptions::Add(CommandLine& line, CLI::App* command, Fields fields,
                          const std::string& initial_default) {
    const MagneticInputs defaults;
    for (const MagneticParameterForm& form : MagneticParameterForms()) {
        if (form.key == MagneticKey::kField && !fields.applied) continue;
        const MagneticKey key = form.key;
        const std::string name = OptionName(form.name);
        std::string shown = MagneticText(defaults, key);
        if (key == MagneticKey::kCells) shown = "from --cell";
        line.AddOption(
            command, name, texts_[static_cast<std::size_t>(key)], shown, std::string(form.meaning),
            ValueForm<std::string>{std::string(form.placeholder), std::string(form.valid_form),
                                   [key](const std::string& text) -> Checked<std::string> {
                                       MagneticInputs scratch;
                                       const std::string problem =
                                           SetMagneticParameter(scratch, key, text);
                                       if (!problem.empty()) return Refusal{problem};
                                       return text;
                                   }});
        line.GroupInUsage(command, name, kFilmGroup);
    }
    line.AddOption(command, "--start", start_, {},
                   "The start state, an OVF file (1.0 or 2.0) on the film's mesh, as relax, "
                   "evolve and loop write them (and mumax3, OOMMF and Ubermag)",
                   FileName("FILE.ovf"));
    line.AddOption(command, "--initial", initial_, initial_default,
                   "A uniform start state along a direction, instead of --start",
                   ValueForm<magnetics::Vec3>{
                       "DIR",
                       "an angle in the plane from the track, in deg (or "
                       "rad), or a direction X,Y,Z",
                       [](const std::string& text) { return DirectionFromText(text); }});
    line.AddOption(command, "--data", data_,
                   "The states' OVF data: text, or binary (8-byte doubles)",
                   OneOf({"text", "binary"}, "DATA"));
}

Checked<magnetics::Film> MagneticOptions::Film(const CommandLine& line) const {
    if (line.Given("--cell") && line.Given("--cells")) {
        return Refusal{"--cell and --cells both give the cells; give one of them"};
    }
    inputs_ = {};
    for (const MagneticParameterForm& form : MagneticParameterForms()) {
        const std::optional<std::string>& text = texts_[static_cast<std::size_t>(form.key)];
        if (!text) continue;
        const std::string problem = SetMagneticParameter(inputs_, form.key, *text);
        if (!problem.empty()) {
            return Refusal{OptionName(form.name) + " " + QuotedText(*text) + " " + problem};
        }
    }
    return MagneticFilmOf(inputs_, OptionName);
}

bool MagneticOptions::InitialGiven(const CommandLine& line) const {
    return line.Given("--initial");
}

Checked<magnetics::VectorField> MagneticOptions::Start(const magnetics::Film& film,
                                                       magnetics::Vec3 initial) const {
    if (start_ && initial_) {
        return Refusal{"--start and --initial both give the start state; give one of them"};
    }
    if (!start_) return magnetics::UniformState(film, initial_ ? *initial_ : initial);
    const Checked<OvfField> field = ReadStartFile(*start_, film);
    if (!field.ok()) return Refusal{"--start " + ShownPath(*start_) + " " + field.Reason()};
    const Checked<magnetics::VectorField> m = StateFromOvf(field.Value(), film);
    if (!m.ok()) return Refusal{"--start " + ShownPath(*start_) + " " + m.Reason()};
    return m;
}

int MagneticOptions::Threads(const magnetics::Mesh& mesh) {
    const std::size_t wanted = std::max<std::size_t>(1, mesh.Cells() / kCellsPerThread);
    return static_cast<int>(std::min<std::size_t>(wanted, CurrentPool().Cores()));
}

void MagneticOptions::NoteCellSize(const magnetics::Film& film, std::ostream& err) {
    const double exchange_length = ExchangeLength(film.material);
    const double cell = std::max(film.mesh.dx, film.mesh.dy);
    if (!(exchange_length > 0) || cell <= 2 * exchange_length) return;
    Complain(err, "note: the cells (" + ShortestText(cell * 1e9) +
                      " nm) are more than twice the exchange length (" +
                      ShortestText(std::round(exchange_length * 1e10) / 10) +
                      " nm): they cannot resolve the magnetization's turns");
}

Checked<void> MagneticOptions::WriteState(const std::string& path, const magnetics::Film& film,
                                          const magnetics::VectorField& m, const std::string& title,
                                          std::vector<std::string> descriptions) const {
    const VectorField field = MagnetizationOvf(film, m, title, std::move(descriptions));
    return WriteFieldFile(path, field, Binary() ? OvfData::kBinary8 : OvfData::kText);
}

int MagneticOptions::WriteLastStateAndTable(const std::optional<std::string>& state,
                                            const magnetics::Film& film,
                                            const magnetics::VectorField& m,
                                            std::vector<std::string> descriptions,
                                            const std::string& output, const std::string& table,
                                            std::ostream& err) const {
    if (state) {
        const Checked<void> written = WriteState(*state, film, m, "m", std::move(descriptions));
        if (!written.ok()) {
            Complain(err, "--state " + ShownPath(*state) + " " + written.Reason());
            return kOutputError;
        }
    }
    if (const Checked<void> written = WriteWholeFile(output, table); !written.ok()) {
        Complain(err, "--output " + ShownPath(output) + " " + written.Reason());
        return kOutputError;
    }
    return 0;
}

std::vector<std::string> MagneticOptions::Descriptions() const {
    std::vector<std::string> lines;
    for (const MagneticParameterForm& form : MagneticParameterForms()) {
        const std::string text = MagneticText(inputs_, form.key);
        if (!text.empty()) lines.push_back(std::string(form.name) + ": " + text);
    }
    return lines;
}

void EngineProgress::Report(double fraction) {
    if (run_.Watch()->Stopped()) engine_.Stop();
    const auto units = static_cast<std::uint64_t>(std::clamp(fraction, 0.0, 1.0) * kUnits);
    if (units > reported_) {
        run_.Watch()->Add(units - reported_);
        reported_ = units;
    }
}

Work EngineWork(const magnetics::Mesh& mesh, double evaluations, int threads) {
    const double cells = static_cast<double>(mesh.Cells());
    return Work{EngineProgress::kUnits,
                evaluations * cells / (kEvaluationsPerSecond * std::max(1, threads))};
}

std::string EngineCostHelp() {
    return "A field evaluation of the film takes about 70 ns a cell on one core (FFTs of\n"
           "twice the film's size each way), less on more: a relaxed state takes some\n"
           "hundreds of evaluations, a nanosecond of dynamics some thousands.";
}

std::string NumberedFile(const std::string& prefix, std::size_t number) {
    // A snapshot's number counts steps of one run, far below what a long long holds.
    return prefix + WholeText(static_cast<long long>(number), 6) + ".ovf";
}

}  // namespace velmorin::cli

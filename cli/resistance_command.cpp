#include "cli/resistance_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <vector>

#include "cli/long_run.h"
#include "export/data_table.h"
#include "export/field_file.h"
#include "export/field_resistance.h"
#include "export/output_file.h"
#include "export/resistance_text.h"
#include "physical/step_costs.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin::cli {
namespace {

std::string Shown(const std::string& path) {
    return QuotedText(path, kShownNameCharacters);
}

// The field of each file: from the table's field column, its k-th row the
// k-th file's (its name and unit go into `curve`), or else the files'
// numbers from 0; false, after one line on `err`, for a table that does not
// fit.
bool FieldsOfFiles(const std::optional<std::string>& path, const std::vector<std::string>& files,
                   ResistanceCurve& curve, std::vector<double>& fields, std::ostream& err) {
    if (path) {
        const Checked<DataTable> table = ReadDataTable(*path);
        if (!table.ok()) {
            Complain(err, "--table " + Shown(*path) + " " + table.Reason());
            return false;
        }
        const DataTable& t = table.Value();
        if (t.Rows() != files.size()) {
            Complain(err, "--table " + Shown(*path) + " has " + std::to_string(t.Rows()) +
                              " rows for " + std::to_string(files.size()) +
                              " files; its k-th row is the k-th file's");
            return false;
        }
        const Checked<TableField> field = FieldOfTable(t, t.Rows());
        if (!field.ok()) {
            Complain(err, "--table " + Shown(*path) + " " + field.Reason());
            return false;
        }
        curve.field_column = field.Value().name;
        curve.field_unit = field.Value().unit;
        for (std::size_t r = 0; r < t.Rows(); ++r)
            fields.push_back(t.At(r, field.Value().column));
    } else {
        for (std::size_t k = 0; k < files.size(); ++k)
            fields.push_back(static_cast<double>(k));
    }
    return true;
}

// The curve's rows of the files' results; a note on the first file of
// several layers and one warning naming the files short of the tolerance.
void AddRows(ResistanceCurve& curve, const std::vector<std::string>& files,
             const std::vector<FileResistance>& results, const std::vector<double>& fields,
             std::ostream& err) {
    std::string unconverged;
    int unconverged_files = 0;
    const FileResistance* layered = nullptr;
    for (std::size_t k = 0; k < results.size(); ++k) {
        const FileResistance& r = results[k];
        curve.rows.push_back(ResistanceRow{.file = files[k],
                                           .field = fields[k],
                                           .resistance_ohm = r.flow.resistance_ohm,
                                           .mean_m = r.flow.mean_m,
                                           .layers = r.field.nodes[2],
                                           .converged = r.flow.converged});
        if (!r.flow.converged && ++unconverged_files <= 3)
            unconverged += (unconverged.empty() ? " for " : ", ") + Shown(files[k]);
        if (layered == nullptr && r.field.nodes[2] > 1) layered = &r;
    }
    if (layered != nullptr) {
        Complain(err, "note: the " + std::to_string(layered->field.nodes[2]) + " layers of " +
                          Shown(files[static_cast<std::size_t>(layered - results.data())]) +
                          " conduct side by side, joined only at the contacts; no current flows "
                          "between them");
    }
    if (unconverged_files > 3) unconverged += ", …";
    if (unconverged_files > 0) WarnUnconverged(err, unconverged);
}

}  // namespace

void ResistanceCommand::Add(CommandLine& line) {
    command_ = line.AddCommand(
        "resistance",
        "Print the resistance of the magnetization in each OVF file (OVF 1.0 or 2.0, as mumax3, "
        "OOMMF and Ubermag write them) by current flow through its cells, with the film's "
        "resistivity and AMR ratio and the barber poles; cells whose magnetization is 0 do not "
        "conduct, and the layers of a file conduct side by side, joined only at the contacts");
    line.AddArguments(command_, "FILE.ovf", files_,
                      "Field files of the magnetization, one or more (a curve, in order)",
                      FileName("FILE.ovf"));
    SensorDesign physical;
    physical.model = Model::kPhysical;
    physical.physical.stripes = true;  // the stripes' own defaults, as the help shows them
    for (const DesignKey key : kFilmKeys) {
        const DesignParameterForm& form = DesignParameterOf(key);
        line.AddOption(
            command_, OptionName(form.name), film_[static_cast<std::size_t>(key)],
            DesignText(physical, key), std::string(form.meaning),
            ValueForm<DesignValue>{
                std::string(form.placeholder), std::string(form.valid_form),
                [key](const std::string& text) { return DesignValueFromText(key, text); }});
        line.GroupInUsage(command_, OptionName(form.name), "film and barber-pole options");
    }
    line.AddOption(command_, "--current-along", along_,
                   "The contacts: the two ends along x, or along y", OneOf({"x", "y"}, "AXIS"));
    line.AddOption(command_, "--table", table_, {},
                   "The run's table (mumax3's table.txt, OOMMF's .odt), a row per file in order: "
                   "the field of each from its applied-field column (else the file's index)",
                   FileName("FILE"));
    line.AddOption(command_, "--format", format_, "Output format",
                   OneOf({"csv", "json"}, "FORMAT"));
    line.AddOption(command_, "--jobs", jobs_, "every core", "Files solved at a time, on threads",
                   WholeNumber(1, kMaxJobs, "N"));
    line.AddOption(command_, "--current", current_, {},
                   "Also write the current density (A/m2 at 1 mA) on the file's cells as an OVF "
                   "2.0 file (one input file)",
                   FileName("FILE.ovf"));
    line.AddOption(command_, "--data", data_,
                   "The current density's OVF data: text, or binary (8-byte doubles)",
                   OneOf({"text", "binary"}, "DATA"));
    line.AddOption(command_, "--output", output_, "File to write, whole or not at all",
                   FileName("FILE", "a file name, or - for standard output"));
    command_->footer(StopHelp());
}

int ResistanceCommand::Run(const CommandLine& line, std::ostream& /*out*/,
                           std::ostream& err) const {
    DesignReader reader;
    for (const DesignKey key : kFilmKeys) {
        if (const auto& value = film_[static_cast<std::size_t>(key)]) reader.SetValue(key, *value);
    }
    const Checked<SensorDesign> design = reader.FilmDesign(OptionName);
    if (!design.ok()) {
        Complain(err, design.Reason());
        return kUsageError;
    }
    if (const int status = CheckTargets(line, err); status != 0) return status;

    ResistanceCurve curve;
    curve.along_y = along_ == "y";
    std::vector<double> fields;
    if (!FieldsOfFiles(table_, files_, curve, fields, err)) return kUsageError;

    // The work: every file as the first.
    const Checked<OvfField> header = ReadOvfHeader(files_[0]);
    const Checked<CellGrid> grid = header.ok() ? MagnetizationGrid(header.Value())
                                               : Checked<CellGrid>(Refusal{header.Reason()});
    if (!grid.ok()) {
        Complain(err, EscapedText(files_[0], kShownNameCharacters) + ": " + grid.Reason());
        return kUsageError;
    }
    FilesRun run;
    run.film = FilmOf(design.Value().Physical());
    run.contacts = curve.along_y ? ContactSides::kYEnds : ContactSides::kXEnds;
    run.jobs = jobs_.value_or(0);
    run.density = current_.has_value();
    const double units =
        static_cast<double>(FileUnits(grid.Value(), run.film.stripes.has_value())) *
        static_cast<double>(files_.size());
    const int runs = static_cast<int>((files_.size() + kFilesPerRun - 1) / kFilesPerRun);
    LongRun long_run(Work{units, units / kCellUpdatesPerSecond},
                     std::min(run.jobs > 0 ? run.jobs : CurrentPool().Cores(), runs));
    run.watch = long_run.Watch();
    const Checked<std::vector<FileResistance>> solved = ResistanceOfFiles(files_, run);
    long_run.End();
    if (!solved.ok()) {
        Complain(err, solved.Reason());
        return kUsageError;
    }

    const std::vector<FileResistance>& results = solved.Value();
    AddRows(curve, files_, results, fields, err);

    return WriteOutputs(curve, results, err);
}

int ResistanceCommand::CheckTargets(const CommandLine& line, std::ostream& err) const {
    if (current_ && files_.size() > 1) {
        Complain(err, "--current writes the current density of one file; " +
                          std::to_string(files_.size()) + " are given");
        return kUsageError;
    }
    if (!current_ && line.Given("--data")) {
        Complain(err, "--data " + QuotedText(data_) + " is for the file of --current");
        return kUsageError;
    }
    if (const Checked<void> done = CheckOutput(output_); !done.ok()) {
        Complain(err, "--output " + Shown(output_) + " " + done.Reason());
        return kOutputError;
    }
    if (current_) {
        if (const Checked<void> done = CheckOutput(*current_); !done.ok()) {
            Complain(err, "--current " + Shown(*current_) + " " + done.Reason());
            return kOutputError;
        }
    }
    return 0;
}

int ResistanceCommand::WriteOutputs(const ResistanceCurve& curve,
                                    const std::vector<FileResistance>& results,
                                    std::ostream& err) const {
    if (current_) {
        const FileResistance& r = results.front();
        const VectorField density =
            CurrentDensityField(r.field, r.flow, EscapedText(files_[0], kShownNameCharacters));
        const Checked<void> written = WriteFieldFile(
            *current_, density, data_ == "binary" ? OvfData::kBinary8 : OvfData::kText);
        if (!written.ok()) {
            Complain(err, "--current " + Shown(*current_) + " " + written.Reason());
            return kOutputError;
        }
    }
    const std::string text = format_ == "json" ? ResistanceJson(curve) : ResistanceCsv(curve);
    if (const Checked<void> done = WriteWholeFile(output_, text); !done.ok()) {
        Complain(err, "--output " + Shown(output_) + " " + done.Reason());
        return kOutputError;
    }
    return 0;
}

}  // namespace velmorin::cli

// The Inspector's files: design files saved and opened, the field of the
// design shown exported, a study opened.
#include <QBuffer>
#include <QByteArray>
#include <QTabWidget>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "design/design_file.h"
#include "exact/run.h"
#include "export/field_file.h"
#include "export/output_file.h"
#include "export/sensor_text.h"
#include "inspector/design_panel.h"
#include "inspector/design_texts.h"
#include "inspector/inspector_window.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "views/study_view.h"

namespace velmorin {
namespace {

const FileFormat kDesignFile{"Design file", "json"};
const FileFormat kPng{"PNG image", "png"};
const FileFormat kCsv{"CSV table", "csv"};
// Export field's two forms of one suffix: the dialog's choice tells them
// apart (FormatOf).
const FileFormat kOvfText{"OVF 2.0 text", "ovf"};
const FileFormat kOvfBinary{"OVF 2.0 binary", "ovf"};

}  // namespace

std::string CurrentFieldPath(const std::string& path) {
    constexpr std::string_view kSuffix = ".ovf";
    std::string stem = path;
    if (stem.size() > kSuffix.size()) {
        std::string tail = stem.substr(stem.size() - kSuffix.size());
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (tail == kSuffix) stem.resize(stem.size() - kSuffix.size());
    }
    return stem + "-current.ovf";
}

// ------------------------------------------------------------ design files

void Inspector::SaveDesign() {
    Prompts& prompts = window_.FilePrompts();
    const Checked<SensorDesign> design = panel_->Read();
    if (!design.ok()) {
        prompts.show_problem(this, "Could not save the design: " + design.Reason());
        return;
    }
    const SaveRequest request{"Save design", "velmorin-design.json", {kDesignFile}};
    const std::optional<FileChoice> choice = prompts.choose_file(this, request);
    if (!choice) return;
    const std::string problem =
        WriteWholeFile(choice->path, TypedDesignJson(design.Value(), panel_->Typed())).Reason();
    if (!problem.empty()) {
        prompts.show_problem(this,
                             "Could not save the design: '" + choice->path + "' " + problem + ".");
        return;
    }
    Say("Saved the design to '" + choice->path + "'");
}

void Inspector::OpenDesign() {
    Prompts& prompts = window_.FilePrompts();
    const std::optional<std::string> path =
        prompts.choose_open_file(this, OpenRequest{"Open design", {kDesignFile}});
    if (!path) return;
    const auto refuse = [&](const std::string& reason) {
        prompts.show_problem(this, "Could not open the design: '" + *path + "'" + reason + ".");
    };
    const Checked<std::string> text = ReadDesignFileText(*path);
    if (!text.ok()) return refuse(" " + text.Reason());
    const Checked<DesignReader> reader = DesignReaderFromJson(text.Value());
    if (!reader.ok()) return refuse(": " + reader.Reason());
    const Checked<SensorDesign> design =
        reader.Value().Design([](std::string_view name) { return "key " + QuotedText(name); });
    if (!design.ok()) return refuse(": " + design.Reason());
    const TypedTexts typed = TypedTextsOfJson(text.Value());
    panel_->SetDesign(design.Value(), typed);
    ShowDesign(design.Value(), panel_->Typed());
    Say("Opened the design '" + *path + "'");
}

// ------------------------------------------------------------ fields and studies

void Inspector::ExportField() {
    if (design_ && !run_) return;
    Prompts& prompts = window_.FilePrompts();
    // The window's design: its run at the window's position, as velmorin-cli
    // field --position runs it.
    const int position = window_.Position();
    const SensorDesign design = design_.value_or(SensorDesign{});
    std::optional<SensorRun> window_run;
    if (!design_) window_run = RunSensor(design, MediaFieldFromPosition(position));
    const SensorRun& run = design_ ? *run_ : *window_run;

    const SaveRequest request{
        "Export field",
        design_ ? "velmorin-field.ovf" : "velmorin-field-" + TextFromInt(position) + ".ovf",
        {kOvfText, kOvfBinary}};
    const std::optional<FileChoice> choice = prompts.choose_file(this, request);
    if (!choice) return;
    const OvfData data = FormatOf(*choice, request) == 1 ? OvfData::kBinary8 : OvfData::kText;
    std::vector<std::pair<std::string, FieldQuantity>> files = {
        {choice->path, FieldQuantity::kMagnetization}};
    if (CheckFieldQuantity(run, FieldQuantity::kCurrentDensity).ok())
        files.emplace_back(CurrentFieldPath(choice->path), FieldQuantity::kCurrentDensity);

    const auto refuse = [&](const std::string& path, const std::string& problem) {
        prompts.show_problem(this, "Could not export the field: '" + path + "' " + problem + ".");
    };
    // The second file, which the dialog did not ask about: before anything
    // is written, whether it can be, and whether to replace what is there.
    if (files.size() == 2) {
        const std::string& path = files[1].first;
        if (const std::string problem = CheckOutput(path).Reason(); !problem.empty())
            return refuse(path, problem);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)) &&
            !prompts.confirm(this,
                             "'" + path + "' already exists. Replace it with the current density?"))
            return;
    }
    // Written as it is made, as velmorin-cli field writes it: a large mesh's
    // file is never whole in memory.
    for (const auto& [path, quantity] : files) {
        const Checked<void> written =
            WriteFieldFile(path, design, run, quantity, FieldFormat::kOvf, data);
        if (!written.ok()) return refuse(path, written.Reason());
    }
    Say(files.size() == 2
            ? "Exported the field to '" + files[0].first + "' and '" + files[1].first + "'"
            : "Exported the field to '" + files[0].first + "'");
}

void Inspector::OpenStudy() {
    tabs_->setCurrentWidget(study_);
    study_->OpenChosen();
}

// ------------------------------------------------------------ what is shown, as files

void Inspector::SavePicture() {
    if (!design_) {
        Say(window_.SavePicture(this));
        return;
    }
    Prompts& prompts = window_.FilePrompts();
    if ((!run_ && !magnetic_run_) || picture_->Pending() || picture_->Map() == nullptr) {
        prompts.show_problem(this, "Could not save the picture: it is still being computed.");
        return;
    }
    const SaveRequest request{"Save picture", "velmorin-angles.png", {kPng}};
    const std::optional<FileChoice> choice = prompts.choose_file(this, request);
    if (!choice) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture_->Exported().save(&buffer, "PNG");
    const std::string problem = WriteWholeFile(choice->path, bytes.toStdString()).Reason();
    if (!problem.empty()) {
        prompts.show_problem(this,
                             "Could not save the picture: '" + choice->path + "' " + problem + ".");
        return;
    }
    Say("Saved the picture to '" + choice->path + "'");
}

void Inspector::ExportTable() {
    if (!design_) {
        Say(window_.ExportTable(this));
        return;
    }
    Prompts& prompts = window_.FilePrompts();
    if (design_->model == Model::kMicromagnetic) {
        prompts.show_problem(this,
                             "Could not export the table: a micromagnetic state has no table of "
                             "angles at nodes; Save picture writes its map.");
        return;
    }
    if (!run_) {
        prompts.show_problem(this, "Could not export the table: it is still being computed.");
        return;
    }
    const SaveRequest request{"Export table", "velmorin-table.csv", {kCsv}};
    const std::optional<FileChoice> choice = prompts.choose_file(this, request);
    if (!choice) return;
    std::ostringstream table;
    WriteTable(table, *run_, ',');
    const std::string problem = WriteWholeFile(choice->path, table.str()).Reason();
    if (!problem.empty()) {
        prompts.show_problem(this,
                             "Could not export the table: '" + choice->path + "' " + problem + ".");
        return;
    }
    Say("Exported the table to '" + choice->path + "'");
}

}  // namespace velmorin

#include "inspector/design_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cctype>
#include <vector>

#include "inspector/design_fields.h"
#include "physical/step_costs.h"
#include "support/message_text.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

const QString kMarkedStyle = QStringLiteral("QLineEdit { border: 2px solid #c62828; }");

// The parameter's name as a sentence speaks of it: "cell", "AMR ratio".
std::string SpokenName(DesignKey key) {
    std::string words = LabelWords(key);
    if (words != "AMR" && words != "AMR ratio")
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

}  // namespace

std::string CoreTextFromTyped(const QString& typed, const QLocale& locale) {
    QString text = typed.trimmed();
    const QString separator = locale.decimalPoint();
    if (separator != QStringLiteral(".")) text.replace(separator, QStringLiteral("."));
    return text.toStdString();
}

QString TypedFromCoreText(const std::string& text, const QLocale& locale) {
    QString typed = QString::fromStdString(text);
    typed.replace(QStringLiteral("."), locale.decimalPoint());
    return typed;
}

QLineEdit* DesignPanel::Field(DesignKey key) const {
    const auto at = rows_.find(key);
    return at == rows_.end() ? nullptr : at->second.edit;
}

QString DesignPanel::FieldReason(DesignKey key) const {
    const auto at = rows_.find(key);
    return at == rows_.end() ? QString() : QString::fromStdString(at->second.reason);
}

bool DesignPanel::Marked(DesignKey key) const {
    return !FieldReason(key).isEmpty();
}

bool DesignPanel::InScope(DesignKey key) const {
    if (!InModel(DesignParameterOf(key).scope, ChosenModel())) return false;
    return !IsStripeKey(key) || stripes_->isChecked();
}

std::string DesignPanel::Check(DesignKey key) {
    const QString typed = rows_.at(key).edit->text();
    std::string reason;
    const bool off = IsStripeKey(key) && !stripes_->isChecked();
    if (!typed.trimmed().isEmpty() && !off) {
        const Checked<DesignValue> value =
            DesignValueFromText(key, CoreTextFromTyped(typed, QLocale()));
        if (!value.ok()) reason = QuotedText(typed.trimmed().toStdString()) + " " + value.Reason();
    }
    Mark(key, reason);
    return reason;
}

void DesignPanel::Mark(DesignKey key, const std::string& reason) {
    Row& row = rows_.at(key);
    row.reason = reason;
    row.edit->setStyleSheet(reason.empty() ? QString() : kMarkedStyle);
    row.edit->setToolTip(reason.empty() ? row.tooltip
                                        : QString::fromStdString(reason) + QStringLiteral("\n\n") +
                                              row.tooltip);
}

Model DesignPanel::ChosenModel() const {
    switch (model_->currentIndex()) {
        case 1:
            return Model::kPhysical;
        case 2:
            return Model::kMicromagnetic;
        default:
            return Model::kExact;
    }
}

std::optional<DesignReader> DesignPanel::ReadFields(std::string& refused) {
    DesignReader reader;
    // The model chosen even with every field at its default.
    if (ChosenModel() == Model::kPhysical)
        (void)reader.Set(DesignKey::kTrackWidth, DefaultText(DesignKey::kTrackWidth));
    if (ChosenModel() == Model::kMicromagnetic)
        (void)reader.Set(DesignKey::kMs, DefaultText(DesignKey::kMs));
    std::vector<std::string> names;
    std::optional<DesignKey> first_key;
    std::string first;
    for (const auto& [key, row] : rows_) {
        if (!InScope(key)) {
            Check(key);  // a field out of use is never marked
            continue;
        }
        if (const std::string reason = Check(key); !reason.empty()) {
            names.push_back(SpokenName(key));
            if (!first_key) {
                first_key = key;
                first = reason;
            }
            continue;
        }
        const std::string text = CoreTextFromTyped(row.edit->text(), QLocale());
        if (!text.empty()) {
            (void)reader.Set(key, text);  // checked above
        } else if (IsStripeKey(key)) {
            (void)reader.Set(key, DefaultText(key));  // stripes on, at their defaults
        }
    }
    if (resistance_->currentIndex() > 0) {
        reader.SetValue(DesignKey::kResistance, resistance_->currentIndex() == 1
                                                    ? ResistanceMethod::kBounds
                                                    : ResistanceMethod::kCurrent);
    }
    if (names.size() == 1) {
        refused = LabelWords(*first_key) + ": " + first;
    } else if (!names.empty()) {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        refused = std::to_string(names.size()) + " values refused (" + list +
                  "): rest the pointer on a marked field for why";
    }
    if (!names.empty()) return std::nullopt;
    return reader;
}

std::optional<DesignReader> DesignPanel::Revalidate() {
    std::string refused;
    std::optional<DesignReader> reader = ReadFields(refused);
    if (reader) {
        const Checked<SensorDesign> design = reader->Design(
            [](std::string_view name) { return SpokenName(FindDesignParameter(name)->key); });
        if (!design.ok()) {
            refused = design.Reason();
            refused[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(refused[0])));
        }
    }
    SetProblem(QString::fromStdString(refused));
    apply_->setEnabled(refused.empty());
    return refused.empty() ? reader : std::nullopt;
}

Checked<SensorDesign> DesignPanel::Read() {
    const std::optional<DesignReader> reader = Revalidate();
    const bool marked = std::any_of(rows_.begin(), rows_.end(),
                                    [](const auto& r) { return !r.second.reason.empty(); });
    if (marked) return Refusal{"Correct the marked values first."};
    if (!reader) return Refusal{problem_->toolTip().toStdString()};
    return reader->Design([](std::string_view name) { return std::string(name); });
}

TypedTexts DesignPanel::Typed() const {
    TypedTexts typed;
    for (const auto& [key, row] : rows_) {
        if (!InScope(key) || !row.reason.empty()) continue;
        const std::string text = CoreTextFromTyped(row.edit->text(), QLocale());
        if (!text.empty()) typed[key] = text;
    }
    return typed;
}

void DesignPanel::SetDesign(const SensorDesign& design, const TypedTexts& typed) {
    const QSignalBlocker quiet_model(model_);
    const int index = design.model == Model::kPhysical        ? 1
                      : design.model == Model::kMicromagnetic ? 2
                                                              : 0;
    model_->setCurrentIndex(index);
    ShowModelFields(index);
    stripes_->setChecked(design.physical.stripes);
    for (const auto& [key, row] : rows_) {
        std::string text;
        if (InModel(DesignParameterOf(key).scope, design.model) &&
            (!IsStripeKey(key) || design.physical.stripes)) {
            text = DesignText(design, key);
            if (text == DefaultText(key)) {
                text.clear();
            } else if (const auto it = typed.find(key); it != typed.end()) {
                text = it->second;
            }
        }
        const QSignalBlocker quiet(row.edit);
        row.edit->setText(TypedFromCoreText(text, QLocale()));
    }
    resistance_->setCurrentIndex(!design.resistance                                ? 0
                                 : *design.resistance == ResistanceMethod::kBounds ? 1
                                                                                   : 2);
    Revalidate();
}

void DesignPanel::SetRunning(bool running) {
    stop_->setEnabled(running);
    progress_->setVisible(running);
    if (running) running_.start();
    if (!running) progress_->reset();
}

void DesignPanel::SetProgress(int done, int total) {
    progress_->setRange(0, total);
    progress_->setValue(done);
    const double seconds = running_.isValid() ? running_.elapsed() / 1000.0 : 0;
    if (done > 0 && done < total && seconds >= 1) {
        const double left = seconds / done * (total - done);
        progress_->setFormat(
            QStringLiteral("%p % \u2014 %1 left").arg(QString::fromStdString(TimeLeftText(left))));
    } else {
        progress_->setFormat(QStringLiteral("%p %"));
    }
}

void DesignPanel::SetProblem(const QString& problem) {
    problem_->setToolTip(problem);
    problem_->setText(problem);
}

void DesignPanel::Applied() {
    const Checked<SensorDesign> design = Read();
    if (design.ok() && on_apply) on_apply(design.Value());
}

}  // namespace velmorin

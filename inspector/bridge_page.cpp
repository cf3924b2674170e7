#include "inspector/bridge_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "design/sensor_run.h"
#include "inspector/design_panel.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "views/plot_axes.h"

namespace velmorin {
namespace {

constexpr int kSignificant = 6;
const QString kMarkedStyle = QStringLiteral("QLineEdit { border: 2px solid #c62828; }");
const QString kProblemStyle = QStringLiteral("color: #c62828;");
constexpr BridgeKey kEntries[] = {BridgeKey::kSupply, BridgeKey::kMismatch,
                                  BridgeKey::kTemperature};

struct ReadoutForm {
    const char* name;
    const char* figure;  // the name's start in NamedFigures; none for the output
};

constexpr ReadoutForm kReadoutForms[BridgePage::kReadouts] = {
    {"Output at H:", nullptr},
    {"Offset:", "offset_"},
    {"Sensitivity at zero:", "sensitivity_at_zero_"},
    {"Linear range:", "linear_range_"},
    {"Bridge resistance:", "bridge_resistance_"},
    {"Power:", "power_"},
    {"Johnson noise:", "johnson_noise_"},
    {"1/f noise at 1 Hz:", "hooge_noise_at_1hz_"},
    {"Corner frequency:", "corner_frequency_"},
    {"Noise at 1 Hz:", "noise_at_1hz_"},
    {"Noise at 1 kHz:", "noise_at_1khz_"},
    {"Detectivity at 1 Hz:", "detectivity_at_1hz_"},
    {"Detectivity at 1 kHz:", "detectivity_at_1khz_"},
    {"Hysteresis:", "hysteresis_"},
};

QString EntryLabel(BridgeKey key) {
    switch (key) {
        case BridgeKey::kSupply:
            return QStringLiteral("Supply (V):");
        case BridgeKey::kMismatch:
            return QStringLiteral("Mismatch (%):");
        default:
            return QStringLiteral("Temperature (K):");
    }
}

}  // namespace

BridgePage::BridgePage() {
    auto* column = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral(
        "Four copies of the design's element in a Wheatstone bridge, the barber poles of its two "
        "diagonals mirrored (a current turned by +45\u00b0 and \u221245\u00b0 where the element "
        "has none), over the design's field sweep; the other bridge parameters as velmorin-cli "
        "bridge takes them by default."));
    about->setWordWrap(true);
    column->addWidget(about);

    auto* inputs = new QFormLayout;
    const QLocale locale;
    for (const BridgeKey key : kEntries) {
        auto* edit = new QLineEdit;
        const BridgeParameterForm& form = BridgeParameterOf(key);
        edit->setPlaceholderText(QString::fromStdString(BridgeText(BridgeInputs{}, key))
                                     .replace('.', locale.decimalPoint()));
        edit->setToolTip(
            QString::fromUtf8(form.meaning.data(), static_cast<int>(form.meaning.size())) +
            QStringLiteral(": ") +
            QString::fromUtf8(form.valid_form.data(), static_cast<int>(form.valid_form.size())));
        QObject::connect(edit, &QLineEdit::textEdited, this, [this] { (void)ReadEntries(); });
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { EntriesEdited(); });
        entries_[key] = edit;
        inputs->addRow(EntryLabel(key), edit);
    }
    column->addLayout(inputs);

    note_ = new QLabel;
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(note_);

    auto* box = new QGroupBox(QStringLiteral("The bridge"));
    auto* form = new QFormLayout(box);
    for (int r = 0; r < kReadouts; ++r) {
        readouts_[r] = new QLabel;
        readouts_[r]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        readouts_[r]->setMinimumWidth(150);
        readouts_[r]->setWordWrap(true);  // a long unit goes to a line of its own
        form->addRow(new QLabel(QString::fromUtf8(kReadoutForms[r].name)), readouts_[r]);
    }
    column->addWidget(box);
    column->addStretch(1);
    Start();  // the window's design until another is shown
}

BridgePage::~BridgePage() = default;

QLineEdit* BridgePage::Entry(BridgeKey key) const {
    const auto at = entries_.find(key);
    return at == entries_.end() ? nullptr : at->second;
}

void BridgePage::ShowDesign(const std::optional<SensorDesign>& design) {
    design_ = design;
    Start();
}

void BridgePage::SetField(double field) {
    field_ = field;
    ShowReadouts();
}

std::optional<BridgeInputs> BridgePage::ReadEntries() {
    BridgeInputs inputs;
    bool refused = false;
    for (const BridgeKey key : kEntries) {
        QLineEdit* edit = entries_.at(key);
        const QString typed = edit->text().trimmed();
        std::string reason;
        if (!typed.isEmpty()) {
            const Checked<double> value =
                BridgeValueFromText(key, CoreTextFromTyped(typed, QLocale()));
            if (value.ok()) {
                SetBridgeValue(inputs, key, value.Value());
            } else {
                reason = RefusedText(OptionName(BridgeParameterOf(key).name), typed.toStdString(),
                                     value.Reason());
            }
        }
        edit->setStyleSheet(reason.empty() ? QString() : kMarkedStyle);
        const QString tooltip = edit->toolTip().section(QStringLiteral("\n\n"), -1);
        edit->setToolTip(reason.empty()
                             ? tooltip
                             : QString::fromStdString(reason) + QStringLiteral("\n\n") + tooltip);
        refused = refused || !reason.empty();
    }
    if (refused) return std::nullopt;
    return inputs;
}

void BridgePage::EntriesEdited() {
    const std::optional<BridgeInputs> inputs = ReadEntries();
    if (inputs && *inputs == inputs_ && (result_ || computing_)) return;
    Start();
}

void BridgePage::Start() {
    thread_.Stop();
    computing_ = false;
    result_.reset();
    problem_.clear();
    if (!design_ || design_->model == Model::kExact) {
        note_->setStyleSheet(QString());
        note_->setText(QStringLiteral(
            "The bridge is made of elements of the physical or the micromagnetic model: apply one "
            "in the Design tab "
            "to see its bridge."));
        ShowReadouts();
        return;
    }
    const std::optional<BridgeInputs> inputs = ReadEntries();
    if (!inputs) {
        problem_ = "Correct the marked values first.";
        ShowReadouts();
        return;
    }
    inputs_ = *inputs;
    problem_ = BridgeProblem(*design_, inputs_, {}, OptionName);
    if (!problem_.empty()) {
        ShowReadouts();
        return;
    }
    computing_ = true;
    thread_.Start([this, design = *design_, inputs = inputs_](std::stop_token stop,
                                                              const TaskThread::Post& post) {
        try {
            RunWatch watch;
            const std::stop_callback on_stop(stop, [&watch] { watch.Stop(); });
            auto result = std::make_shared<BridgeResult>(RunBridge(design, inputs, &watch));
            if (result->stopped || stop.stop_requested()) return;
            post([this, result] { Arrived(std::move(*result)); });
        } catch (const std::exception& error) {
            post([this, why = std::string(error.what())] { Failed(why); });
        }
    });
    ShowReadouts();
}

void BridgePage::Arrived(BridgeResult result) {
    computing_ = false;
    if (!result.converged) problem_ = "The " + UnconvergedSomeFieldsText() + ".";
    result_ = std::move(result);
    ShowReadouts();
}

void BridgePage::Failed(const std::string& why) {
    computing_ = false;
    problem_ = "The bridge could not be computed: " + why;
    ShowReadouts();
}

void BridgePage::SetReadout(Readout readout, std::optional<double> value, const QString& unit) {
    QLabel* label = readouts_[readout];
    if (!value) {
        label->setText(QStringLiteral("\u2013"));
        label->setToolTip(QString());
        return;
    }
    const std::string separator = DecimalSeparatorFromLocale();
    const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    label->setText(SignificantNumber(*value, kSignificant, separator) + suffix);
    label->setToolTip(QString::fromStdString(TextFromFloat(*value, separator)) + suffix);
}

void BridgePage::ShowReadouts() {
    const bool physical = design_ && design_->model != Model::kExact;
    if (physical) {
        note_->setStyleSheet(problem_.empty() ? QString() : kProblemStyle);
        note_->setText(QString::fromStdString(problem_));
    }
    if (computing_) {
        for (QLabel* label : readouts_) {
            label->setText(QStringLiteral("computing\u2026"));
            label->setToolTip(QString());
        }
        return;
    }
    if (!result_) {
        for (int r = 0; r < kReadouts; ++r)
            SetReadout(static_cast<Readout>(r), std::nullopt, {});
        return;
    }
    const std::vector<NamedFigure> figures = NamedFigures(result_->figures, FieldUnitOf(*design_));
    SetReadout(kOutput, TransferOutputAt(result_->curve, field_), QStringLiteral("mV/V"));
    for (int r = 1; r < kReadouts; ++r) {
        // None where the design's model has no such figure (a physical
        // element's hysteresis).
        SetReadout(static_cast<Readout>(r), std::nullopt, {});
        for (const NamedFigure& figure : figures) {
            if (!figure.name.starts_with(kReadoutForms[r].figure)) continue;
            SetReadout(static_cast<Readout>(r), figure.value, QString::fromStdString(figure.unit));
            break;
        }
    }
}

}  // namespace velmorin

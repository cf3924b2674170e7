// The design panel's widgets and where they go; what they do is in
// design_panel.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "inspector/design_fields.h"
#include "inspector/design_panel.h"

namespace velmorin {

DesignPanel::DesignPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    fields_ = new QScrollArea;
    fields_->setWidget(BuildForm());
    fields_->setWidgetResizable(true);
    fields_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fields_->setFrameShape(QFrame::NoFrame);
    fields_->setMinimumWidth(fields_->widget()->minimumSizeHint().width() + 24);
    column->addWidget(fields_, 1);

    // Room for three lines, kept whether or not they say anything, so the
    // buttons never move; all of it in the tooltip.
    problem_ = new QLabel;
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #c62828;"));
    problem_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    problem_->setContentsMargins(8, 2, 8, 0);
    problem_->setFixedHeight(3 * problem_->fontMetrics().lineSpacing() + 4);
    problem_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(problem_);
    column->addWidget(BuildButtons());
    Connect();
    Revalidate();
}

QWidget* DesignPanel::BuildForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    model_ = new QComboBox;
    model_->addItem(QStringLiteral("Exact: the window's model"));
    model_->addItem(QStringLiteral("Physical model"));
    model_->addItem(QStringLiteral("Micromagnetic model"));
    model_->setToolTip(QStringLiteral(
        "Exact: the window's run with its constants as parameters; physical: an element with "
        "sizes, film and barber poles in physical units; micromagnetic: the same element, its "
        "magnetization computed from its material in the media, bias and hard-bias fields"));
    auto* model_row = new QFormLayout;
    model_row->addRow(QStringLiteral("Model:"), model_);
    column->addLayout(model_row);

    exact_page_ = FieldsOf(Scope::kExact);
    physical_page_ = FieldsOf(Scope::kPhysical);
    micromagnetic_page_ = MicromagneticFields();
    column->addWidget(exact_page_);
    column->addWidget(physical_page_);
    column->addWidget(micromagnetic_page_);
    physical_page_->setVisible(false);
    micromagnetic_page_->setVisible(false);

    auto* common = new QFormLayout;
    resistance_ = new QComboBox;
    resistance_->addItem(QStringLiteral("the model's own"));
    resistance_->addItem(QStringLiteral("bounds"));
    resistance_->addItem(QStringLiteral("current"));
    resistance_->setToolTip(QString::fromStdString(
        "resistance: " + std::string(DesignParameterOf(DesignKey::kResistance).meaning)));
    common->addRow(QStringLiteral("Resistance:"), resistance_);
    AddRow(*common, DesignKey::kPoints);
    column->addLayout(common);
    column->addStretch(1);
    return form;
}

// Apply and Stop, the progress bar, "Window's design", and the design
// file's two buttons.
QWidget* DesignPanel::BuildButtons() {
    auto* bar = new QWidget;
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(8, 0, 8, 8);
    auto* run_buttons = new QHBoxLayout;
    apply_ = new QPushButton(QStringLiteral("Apply"));
    apply_->setDefault(true);
    stop_ = new QPushButton(QStringLiteral("Stop"));
    stop_->setEnabled(false);
    stop_->setToolTip(QStringLiteral("Stop the curve; the points computed so far stay, dashed"));
    run_buttons->addWidget(apply_);
    run_buttons->addWidget(stop_);
    column->addLayout(run_buttons);

    progress_ = new QProgressBar;
    progress_->setVisible(false);
    progress_->setFormat(QStringLiteral("%p %"));
    column->addWidget(progress_);
    window_design_ = new QPushButton(QStringLiteral("Window's design"));
    window_design_->setToolTip(QStringLiteral("Show the window's design again, following it"));
    column->addWidget(window_design_);

    auto* file_buttons = new QHBoxLayout;
    open_design_ = new QPushButton(QStringLiteral("Open design\u2026"));
    save_design_ = new QPushButton(QStringLiteral("Save design\u2026"));
    file_buttons->addWidget(open_design_);
    file_buttons->addWidget(save_design_);
    column->addLayout(file_buttons);
    return bar;
}

void DesignPanel::Connect() {
    QObject::connect(model_, &QComboBox::currentIndexChanged, this, [this](int index) {
        ShowModelFields(index);
        Revalidate();
    });
    QObject::connect(stripes_, &QCheckBox::toggled, this, [this](bool on) {
        stripe_fields_->setEnabled(on);
        Revalidate();
    });
    QObject::connect(resistance_, &QComboBox::currentIndexChanged, this, [this] { Revalidate(); });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] { Applied(); });
    const auto forward = [this](QPushButton* button, std::function<void()> DesignPanel::*call) {
        QObject::connect(button, &QPushButton::clicked, this, [this, call] {
            if (this->*call) (this->*call)();
        });
    };
    forward(stop_, &DesignPanel::on_stop);
    forward(window_design_, &DesignPanel::on_window_design);
    forward(save_design_, &DesignPanel::on_save_design);
    forward(open_design_, &DesignPanel::on_open_design);
}

QWidget* DesignPanel::FieldsOf(Scope scope) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    column->addLayout(form);
    if (scope == Scope::kPhysical) element_form_ = form;
    for (const DesignParameterForm& parameter : DesignParameterForms()) {
        // The physical page holds the element's parameters too.
        const bool shown = parameter.scope == scope ||
                           (scope == Scope::kPhysical && parameter.scope == Scope::kElement);
        if (!shown || parameter.key == DesignKey::kWindow) continue;
        if (parameter.key == DesignKey::kCurrentAngle || IsStripeKey(parameter.key)) continue;
        AddRow(*form, parameter.key);
    }
    if (scope != Scope::kPhysical) return page;

    // Barber poles: the current turned by an angle, or shorting stripes.
    auto* poles = new QGroupBox(QStringLiteral("Barber poles"));
    auto* poles_form = new QFormLayout(poles);
    AddRow(*poles_form, DesignKey::kCurrentAngle);
    stripes_ = new QCheckBox(QStringLiteral("Shorting stripes"));
    stripes_->setToolTip(
        QStringLiteral("Bands of a good conductor across the film, with the four values below"));
    poles_form->addRow(stripes_);
    stripe_fields_ = new QWidget;
    auto* stripe_form = new QFormLayout(stripe_fields_);
    stripe_form->setContentsMargins(0, 0, 0, 0);
    for (DesignKey key : kStripeKeys)
        AddRow(*stripe_form, key);
    stripe_fields_->setEnabled(false);
    poles_form->addRow(stripe_fields_);
    column->addWidget(poles);

    window_form_ = new QFormLayout;
    AddRow(*window_form_, DesignKey::kWindow);
    column->addLayout(window_form_);
    return page;
}

QWidget* DesignPanel::MicromagneticFields() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    const struct Group {
        const char* title;
        std::initializer_list<DesignKey> keys;
    } groups[] = {
        {"Material",
         {DesignKey::kMs, DesignKey::kExchange, DesignKey::kAnisotropy, DesignKey::kEasyAxis,
          DesignKey::kDamping}},
        {"Media field and bias",
         {DesignKey::kFieldAngle, DesignKey::kFieldDecay, DesignKey::kBiasField}},
        {"Hard-bias magnets",
         {DesignKey::kHardBias, DesignKey::kHardBiasLength, DesignKey::kHardBiasGap}},
        {"Path of the curve", {DesignKey::kFrom, DesignKey::kTo, DesignKey::kBranches}},
    };
    for (const Group& group : groups) {
        auto* box = new QGroupBox(QString::fromUtf8(group.title));
        auto* form = new QFormLayout(box);
        for (const DesignKey key : group.keys)
            AddRow(*form, key);
        column->addWidget(box);
    }
    return page;
}

void DesignPanel::ShowModelFields(int index) {
    exact_page_->setVisible(index == 0);
    physical_page_->setVisible(index >= 1);
    micromagnetic_page_->setVisible(index == 2);
    // The physical model's own rows only for it.
    for (const auto& [key, row] : rows_) {
        if (DesignParameterOf(key).scope == Scope::kPhysical && key != DesignKey::kWindow)
            element_form_->setRowVisible(row.edit, index == 1);
    }
    window_form_->setRowVisible(rows_.at(DesignKey::kWindow).edit, index == 1);
}

void DesignPanel::AddRow(QFormLayout& form, DesignKey key) {
    const DesignParameterForm& parameter = DesignParameterOf(key);
    Row row;
    row.edit = new QLineEdit;
    row.edit->setPlaceholderText(TypedFromCoreText(DefaultText(key), QLocale()));
    row.tooltip = QString::fromStdString(std::string(parameter.name) + ": " +
                                         std::string(parameter.valid_form) + "\n" +
                                         std::string(parameter.meaning));
    row.edit->setToolTip(row.tooltip);
    row.edit->setMinimumWidth(80);
    // As tall as when its red frame marks it, so marking it moves nothing.
    row.edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #c62828; }"));
    const int marked = row.edit->sizeHint().height();
    row.edit->setStyleSheet(QString());
    row.edit->setFixedHeight(std::max(marked, row.edit->sizeHint().height()));
    rows_[key] = row;
    form.addRow(LabelText(key), row.edit);
    QObject::connect(row.edit, &QLineEdit::textChanged, this, [this] { Revalidate(); });
    QObject::connect(row.edit, &QLineEdit::returnPressed, this, [this] { Applied(); });
}

}  // namespace velmorin

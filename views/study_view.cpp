#include "views/study_view.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "export/output_file.h"

namespace velmorin {
namespace {

void Warn(QWidget* parent, const std::string& message) {
    QMessageBox::warning(parent, QStringLiteral("Velmorin study"), QString::fromStdString(message));
}

std::optional<std::string> ChooseWithDialog(QWidget* parent) {
    const QString path =
        QFileDialog::getOpenFileName(parent, QStringLiteral("Open a study result"), QString(),
                                     QStringLiteral("Study results (*.csv);;All files (*)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> ChoosePlotWithDialog(QWidget* parent) {
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Export the study plot"), QStringLiteral("velmorin-study.png"),
        QStringLiteral("PNG image (*.png);;SVG image (*.svg)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

StudyPrompts StudyDialogPrompts() {
    return StudyPrompts{ChooseWithDialog, Warn, ChoosePlotWithDialog, {}};
}

// ---------------------------------------------------------------- StudyView

StudyView::StudyView(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Velmorin study"));
    auto* open = new QPushButton(QStringLiteral("Open study\u2026"));
    figure_box_ = new QComboBox;
    parameter_box_ = new QComboBox;
    figure_box_->setToolTip(QStringLiteral("The figure on the vertical axis"));
    parameter_box_->setToolTip(QStringLiteral("The parameter on the horizontal axis"));
    note_ = new QLabel(QStringLiteral("No study open."));
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long file name wraps rather than widening the view.
    note_->setWordWrap(true);
    plot_ = new StudyPlotArea;

    export_ = new QPushButton(QStringLiteral("Export plot\u2026"));
    export_->setToolTip(QStringLiteral("The plot as shown, as PNG or SVG"));
    export_->setEnabled(false);
    auto* file = new QHBoxLayout;
    file->addWidget(open);
    file->addWidget(export_);
    file->addStretch(1);
    // Each box as wide as there is room for, its least size the same
    // whatever the study names, so opening one never widens the view.
    auto* choices = new QFormLayout;
    choices->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (QComboBox* box : {figure_box_, parameter_box_}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
    }
    choices->addRow(QStringLiteral("Figure:"), figure_box_);
    choices->addRow(QStringLiteral("Against:"), parameter_box_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(file);
    column->addWidget(note_);
    column->addLayout(choices);
    column->addWidget(plot_, 1);

    QObject::connect(open, &QPushButton::clicked, this, [this] { OpenChosen(); });
    QObject::connect(export_, &QPushButton::clicked, this, [this] { (void)ExportPlot(); });
    for (QComboBox* box : {figure_box_, parameter_box_}) {
        QObject::connect(box, &QComboBox::currentIndexChanged, this, [this] { Replot(); });
    }
}

void StudyView::OpenChosen() {
    if (const std::optional<std::string> path = prompts.choose_file(this)) (void)Open(*path);
}

std::string StudyView::Open(const std::string& path) {
    Checked<std::string> text = ReadStudyResultText(path);
    Checked<StudyTable> table = text.ok() ? StudyTableFromCsv(text.Value()) : Refusal{""};
    if (!text.ok() || !table.ok()) {
        const std::string message = path + " " + (text.ok() ? table.Reason() : text.Reason());
        prompts.show_problem(this, message);
        return message;
    }
    table_ = table.Value();
    file_name_ = QFileInfo(QString::fromStdString(path)).fileName().toStdString();

    // The boxes, quiet while they fill; then one plot.
    const QSignalBlocker quiet_figures(figure_box_);
    const QSignalBlocker quiet_parameters(parameter_box_);
    figure_box_->clear();
    parameter_box_->clear();
    for (const std::size_t c : table_.figures) {
        if (table_.Numeric(c))
            figure_box_->addItem(QString::fromStdString(table_.columns[c]), QVariant::fromValue(c));
    }
    std::vector<std::size_t> numeric;
    std::vector<std::size_t> varying;
    for (const std::size_t c : table_.parameters) {
        if (!table_.Numeric(c)) continue;
        numeric.push_back(c);
        const auto differs = [&](const std::vector<std::string>& row) {
            return row[c] != table_.rows.front()[c];
        };
        if (std::any_of(table_.rows.begin(), table_.rows.end(), differs)) varying.push_back(c);
    }
    for (const std::size_t c : varying.empty() ? numeric : varying)
        parameter_box_->addItem(QString::fromStdString(table_.columns[c]), QVariant::fromValue(c));
    const int figure = figure_box_->findText(QStringLiteral("delta_r_percent"));
    figure_box_->setCurrentIndex(std::max(figure, 0));
    parameter_box_->setCurrentIndex(0);
    Replot();
    return {};
}

bool StudyView::ChooseFigure(const std::string& name) {
    const int index = figure_box_->findText(QString::fromStdString(name));
    if (index >= 0) figure_box_->setCurrentIndex(index);
    return index >= 0;
}

bool StudyView::ChooseParameter(const std::string& name) {
    const int index = parameter_box_->findText(QString::fromStdString(name));
    if (index >= 0) parameter_box_->setCurrentIndex(index);
    return index >= 0;
}

void StudyView::Replot() {
    if (figure_box_->currentIndex() < 0 || parameter_box_->currentIndex() < 0) {
        plot_->SetPlot(nullptr, {}, 0, 0);
        note_->setText(QString::fromStdString(
            file_name_ + ": " + std::to_string(table_.rows.size()) + " designs, " +
            (figure_box_->count() == 0 ? "no figure" : "no parameter") + " in numbers to plot"));
        return;
    }
    const auto x = parameter_box_->currentData().value<std::size_t>();
    const auto y = figure_box_->currentData().value<std::size_t>();
    StudyPlot plot = PlotOfStudy(table_, x, y);
    std::string note = file_name_ + ": " + std::to_string(plot.points.size()) +
                       (plot.points.size() == 1 ? " design" : " designs") + " plotted";
    if (plot.skipped > 0) {
        note += ", " + std::to_string(plot.skipped) + " left out (an error or no figure)";
    }
    if (plot.joined) note += "; only " + table_.columns[x] + " varies: joined";
    note_->setText(QString::fromStdString(note));
    export_->setEnabled(!plot.points.empty());
    plot_->SetPlot(&table_, std::move(plot), x, y);
}

std::string StudyView::ExportPlot() {
    if (!prompts.choose_plot_file) return {};
    const std::optional<std::string> path = prompts.choose_plot_file(this);
    if (!path) return {};
    return ExportPlotTo(*path);
}

std::string StudyView::ExportPlotTo(const std::string& path) {
    const bool svg = QFileInfo(QString::fromStdString(path)).suffix().toLower() == "svg";
    QByteArray bytes = svg ? plot_->Svg() : QByteArray();
    if (!svg) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        plot_->Image().save(&buffer, "PNG");
    }
    const std::string problem = WriteWholeFile(path, bytes.toStdString()).Reason();
    if (!problem.empty()) {
        const std::string message = "Could not export the study plot: '" + path + "' " + problem;
        prompts.show_problem(this, message);
        return message;
    }
    if (prompts.told) prompts.told("Exported the study plot to '" + path + "'");
    return {};
}

}  // namespace velmorin

#include "app/study_view.h"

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

namespace velmorin {
namespace {

// Room around the plotting area for the tick labels and the axis names.
constexpr int kLeft = 84;
constexpr int kRight = 24;
constexpr int kTop = 16;
constexpr int kBottom = 52;
constexpr int kFontPixels = 12;
constexpr int kTickLength = 5;
constexpr double kPointRadius = 4;
// A tooltip names the point within this many pixels of the pointer.
constexpr double kHoverReach = 8;

const QColor kInk(0x22, 0x22, 0x22);
const QColor kGrid(0xe4, 0xe4, 0xe4);
const QColor kPoint(0x1f, 0x5f, 0xbf);

// A step of 1, 2 or 5 times a power of ten that cuts span into about `parts`.
double NiceStep(double span, int parts) {
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double unit = raw / power;
    return (unit < 1.5 ? 1 : unit < 3 ? 2 : unit < 7 ? 5 : 10) * power;
}

std::vector<double> Ticks(double low, double high, double step) {
    std::vector<double> ticks;
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1)
        ticks.push_back(k * step == 0 ? 0.0 : k * step);
    return ticks;
}

QString TickText(double value, double step) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    return QLocale().toString(value, 'f', std::min(decimals, 12));
}

// The values' range, padded; a single value gets room around it.
std::pair<double, double> Padded(double low, double high) {
    if (!(high > low)) {
        const double pad = low != 0 ? std::abs(low) * 0.1 : 1;
        return {low - pad, high + pad};
    }
    const double pad = (high - low) * 0.05;
    return {low - pad, high + pad};
}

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

}  // namespace

StudyPrompts StudyDialogPrompts() {
    return StudyPrompts{ChooseWithDialog, Warn};
}

// ---------------------------------------------------------------- StudyPlotArea

StudyPlotArea::StudyPlotArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StudyPlotArea::SetPlot(const StudyTable* table, StudyPlot plot, std::size_t x_column,
                            std::size_t y_column) {
    table_ = table;
    plot_ = std::move(plot);
    x_column_ = x_column;
    y_column_ = y_column;
    update();
}

QRect StudyPlotArea::PlotRect() const {
    return rect().adjusted(kLeft, kTop, -kRight, -kBottom);
}

StudyPlotArea::Ranges StudyPlotArea::RangesOf() const {
    Ranges r;
    if (plot_.points.empty()) return r;
    double x_low = std::numeric_limits<double>::infinity(), x_high = -x_low;
    double y_low = x_low, y_high = -x_low;
    for (const StudyPoint& p : plot_.points) {
        x_low = std::min(x_low, p.x);
        x_high = std::max(x_high, p.x);
        y_low = std::min(y_low, p.y);
        y_high = std::max(y_high, p.y);
    }
    std::tie(r.x_low, r.x_high) = Padded(x_low, x_high);
    std::tie(r.y_low, r.y_high) = Padded(y_low, y_high);
    return r;
}

QPointF StudyPlotArea::PointPosition(std::size_t k) const {
    const QRectF area = PlotRect();
    const Ranges r = RangesOf();
    const StudyPoint& p = plot_.points[k];
    return {area.left() + (p.x - r.x_low) / (r.x_high - r.x_low) * area.width(),
            area.bottom() - (p.y - r.y_low) / (r.y_high - r.y_low) * area.height()};
}

QString StudyPlotArea::ToolTipAt(QPoint at) const {
    if (table_ == nullptr) return {};
    double nearest = kHoverReach;
    std::optional<std::size_t> found;
    for (std::size_t k = 0; k < plot_.points.size(); ++k) {
        const QPointF d = PointPosition(k) - QPointF(at);
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= nearest) {
            nearest = distance;
            found = k;
        }
    }
    if (!found) return {};
    const std::size_t row = plot_.points[*found].row;
    const auto cell = [&](std::size_t column) {
        return QString::fromStdString(table_->columns[column] + " = " + table_->rows[row][column]);
    };
    return QString::fromStdString(StudyDesignLabel(*table_, plot_, row)) + QLatin1Char('\n') +
           cell(y_column_) + QStringLiteral(", ") + cell(x_column_);
}

bool StudyPlotArea::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

void StudyPlotArea::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(kFontPixels);
    painter.setFont(font);
    const QRect area = PlotRect();
    if (area.width() < 20 || area.height() < 20) return;
    if (table_ == nullptr || plot_.points.empty()) {
        painter.setPen(kInk);
        painter.drawText(rect(), Qt::AlignCenter,
                         table_ == nullptr ? QStringLiteral("Open a study result to plot it")
                                           : QStringLiteral("No design to plot"));
        return;
    }

    // Grid, ticks and their numbers.
    const Ranges r = RangesOf();
    const double x_step = NiceStep(r.x_high - r.x_low, std::max(2, area.width() / 90));
    const double y_step = NiceStep(r.y_high - r.y_low, std::max(2, area.height() / 50));
    const auto x_of = [&](double x) {
        return area.left() + (x - r.x_low) / (r.x_high - r.x_low) * area.width();
    };
    const auto y_of = [&](double y) {
        return area.bottom() - (y - r.y_low) / (r.y_high - r.y_low) * area.height();
    };
    for (const double x : Ticks(r.x_low, r.x_high, x_step)) {
        const double at = x_of(x);
        painter.setPen(kGrid);
        painter.drawLine(QPointF(at, area.top()), QPointF(at, area.bottom()));
        painter.setPen(kInk);
        painter.drawLine(QPointF(at, area.bottom()), QPointF(at, area.bottom() + kTickLength));
        painter.drawText(QRectF(at - 50, area.bottom() + kTickLength + 2, 100, 16),
                         Qt::AlignHCenter | Qt::AlignTop, TickText(x, x_step));
    }
    for (const double y : Ticks(r.y_low, r.y_high, y_step)) {
        const double at = y_of(y);
        painter.setPen(kGrid);
        painter.drawLine(QPointF(area.left(), at), QPointF(area.right(), at));
        painter.setPen(kInk);
        painter.drawLine(QPointF(area.left() - kTickLength, at), QPointF(area.left(), at));
        painter.drawText(QRectF(0, at - 8, area.left() - kTickLength - 4, 16),
                         Qt::AlignRight | Qt::AlignVCenter, TickText(y, y_step));
    }
    painter.setPen(kInk);
    painter.drawRect(area);
    painter.drawText(QRect(area.left(), height() - 22, area.width(), 18), Qt::AlignCenter,
                     QString::fromStdString(table_->columns[x_column_]));
    painter.save();
    painter.translate(14, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-area.height() / 2, -9, area.height(), 18), Qt::AlignCenter,
                     QString::fromStdString(table_->columns[y_column_]));
    painter.restore();

    // The points, joined when they are one curve.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area.adjusted(-6, -6, 6, 6));
    if (plot_.joined) {
        QPainterPath line;
        for (std::size_t k = 0; k < plot_.points.size(); ++k)
            k == 0 ? line.moveTo(PointPosition(k)) : line.lineTo(PointPosition(k));
        painter.setPen(QPen(kPoint, 1.6));
        painter.drawPath(line);
    }
    painter.setPen(QPen(kPoint.darker(130), 1));
    painter.setBrush(kPoint);
    for (std::size_t k = 0; k < plot_.points.size(); ++k)
        painter.drawEllipse(PointPosition(k), kPointRadius, kPointRadius);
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

    auto* file = new QHBoxLayout;
    file->addWidget(open);
    file->addWidget(note_, 1);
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
    column->addLayout(choices);
    column->addWidget(plot_, 1);

    QObject::connect(open, &QPushButton::clicked, this, [this] { OpenChosen(); });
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
    std::optional<int> varying;
    for (const std::size_t c : table_.parameters) {
        if (!table_.Numeric(c)) continue;
        const auto differs = [&](const std::vector<std::string>& row) {
            return row[c] != table_.rows.front()[c];
        };
        if (!varying && std::any_of(table_.rows.begin(), table_.rows.end(), differs))
            varying = parameter_box_->count();
        parameter_box_->addItem(QString::fromStdString(table_.columns[c]), QVariant::fromValue(c));
    }
    const int figure = figure_box_->findText(QStringLiteral("delta_r_percent"));
    figure_box_->setCurrentIndex(std::max(figure, 0));
    parameter_box_->setCurrentIndex(varying.value_or(0));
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
    plot_->SetPlot(&table_, std::move(plot), x, y);
}

}  // namespace velmorin

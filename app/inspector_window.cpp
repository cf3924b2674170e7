#include "app/inspector_window.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/placement.h"
#include "core/picture.h"
#include "core/text.h"

namespace velmorin {
namespace {

constexpr const char* kGeometryKey = "Inspector/geometry";
constexpr QSize kDefaultSize{1500, 880};
// The doubled picture in the scroll area's frame, without scroll bars.
constexpr int kPictureShownWidth = 2 * kPictureSize + 4;
// What the plot, the readouts and the legend need beside the picture at the
// least; the picture gets the rest, up to its whole width.
constexpr int kFiguresWidth = 640;
// The window manager's frame, for a first guess: a title bar and borders.
constexpr QMargins kTypicalFrame{2, 28, 2, 6};
constexpr int kLegendMargin = 8;
constexpr int kLevelBarWidth = 3;
constexpr int kLegendFontPixels = 12;
const QString kNote = QStringLiteral(
    "Bars across the ramp: the contour levels 1/6 to 5/6 in their colours. The media field "
    "enters the picture at its bottom row. Upper half: each cell's arrow and the contour lines; "
    "lower half: a square per cell.");

QSettings Settings() {
    return QSettings(QStringLiteral("velmorin"), QStringLiteral("velmorin"));
}

// Each pixel twice across and each row twice down: nearest-neighbour scaling
// by 2, so every pixel stays crisp.
QImage Doubled(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_RGB32)
        .scaled(2 * picture.width(), 2 * picture.height(), Qt::IgnoreAspectRatio,
                Qt::FastTransformation);
}

QLabel* ReadoutValue() {
    auto* label = new QLabel;
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(150);
    return label;
}

}  // namespace

PlotData PlotDataOf(const CurveTable& table) {
    PlotData data;
    data.curve.reserve(table.rows.size());
    for (const PositionFigures& row : table.rows)
        data.curve.emplace_back(row.field, row.resistance);
    data.delta_r_percent = table.metrics.delta_r_percent;
    return data;
}

// ---------------------------------------------------------------- PaletteLegend

PaletteLegend::PaletteLegend(QWidget* parent) : QWidget(parent) {}

void PaletteLegend::SetColours(const QRgb* colours) {
    if (std::equal(colours, colours + 256, colours_.begin())) return;
    std::copy(colours, colours + 256, colours_.begin());
    update();
}

QRect PaletteLegend::Ramp() const {
    const QRect panel(kLegendMargin, 24, width() - 2 * kLegendMargin, 44);
    return panel.adjusted(12, 12, -12, -12);
}

int PaletteLegend::AngleColumn(float angle) const {
    const QRect ramp = Ramp();
    return ramp.left() + static_cast<int>(std::lround(angle * (ramp.width() - 1.0)));
}

int PaletteLegend::LevelColumn(int k) const {
    return AngleColumn(ContourLevel(k));
}

void PaletteLegend::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(kLegendFontPixels);
    painter.setFont(font);
    const QColor ink = palette().color(QPalette::WindowText);
    painter.setPen(ink);
    painter.drawText(QRect(kLegendMargin, 2, width() - 2 * kLegendMargin, 20),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Angle \u03b8 in rad, as the picture colours it"));

    // The ramp on the picture's background, the levels across it.
    const QRect ramp = Ramp();
    const QRect panel = ramp.adjusted(-12, -12, 12, 12);
    painter.fillRect(panel, QColor::fromRgb(colours_[0]));
    // A ramp one pixel wide shows angle 0; none at all, nothing.
    const double last_column = std::max(ramp.width() - 1, 1);
    for (int x = 0; x < ramp.width(); ++x) {
        const auto angle = static_cast<float>(x / last_column);
        painter.fillRect(ramp.left() + x, ramp.top(), 1, ramp.height(),
                         QColor::fromRgb(colours_[ColourFromAngle(angle)]));
    }
    for (int k = 1; k < kContourLevels; ++k) {
        const QColor colour =
            QColor::fromRgb(colours_[kContourColourOffset + kContourColourStep * k]);
        painter.fillRect(LevelColumn(k) - kLevelBarWidth / 2, panel.top() + 3, kLevelBarWidth,
                         panel.height() - 6, colour);
    }

    // The angles under the ramp.
    const int labels = panel.bottom() + 4;
    painter.setPen(ink);
    painter.drawText(QRect(ramp.left() - 20, labels, 40, 16), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("0"));
    painter.drawText(QRect(ramp.right() - 20, labels, 40, 16), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("1"));
    for (int k = 1; k < kContourLevels; ++k) {
        painter.drawText(QRect(LevelColumn(k) - 20, labels, 40, 16),
                         Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("%1/6").arg(k));
    }
    painter.drawText(NoteArea(width()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, kNote);
}

QRect PaletteLegend::NoteArea(int width) const {
    const int top = Ramp().bottom() + 12 + 4 + 22;
    QFont font = this->font();
    font.setPixelSize(kLegendFontPixels);
    const QRect room(kLegendMargin, top, width - 2 * kLegendMargin, 1000);
    return QFontMetrics(font).boundingRect(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                           kNote);
}

int PaletteLegend::heightForWidth(int width) const {
    return NoteArea(width).bottom() + 6;
}

// ---------------------------------------------------------------- DoubledPicture

DoubledPicture::DoubledPicture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DoubledPicture::SetPicture(QImage picture) {
    picture_ = std::move(picture);
    setFixedSize(picture_.size());
    update();
}

void DoubledPicture::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect() & picture_.rect();
    if (!area.isEmpty()) painter.drawImage(area, picture_, area);
}

// ---------------------------------------------------------------- Inspector

Inspector::Inspector(InspectedWindow& window, QWidget* beside) : window_(window) {
    setWindowTitle(QStringLiteral("Velmorin Inspector"));
    setAttribute(Qt::WA_QuitOnClose, false);
    QSplitter* splitter = BuildLayout();
    QObject::connect(field_entry_, &QDoubleSpinBox::valueChanged, this,
                     [this](double field) { FieldEntered(field); });
    Place(beside, *splitter);
}

QSplitter* Inspector::BuildLayout() {
    plot_ = new TransferPlot;

    auto* run = new QGroupBox(QStringLiteral("This run"));
    auto* form = new QFormLayout(run);
    field_entry_ = new QDoubleSpinBox;
    field_entry_->setRange(0.0, 1.0);
    field_entry_->setDecimals(2);
    field_entry_->setSingleStep(0.01);
    field_entry_->setKeyboardTracking(false);  // a typed value counts on Enter, not per digit
    field_entry_->setToolTip(
        QStringLiteral("Media field, a fraction of full field; moves the window's scroll bar"));
    form->addRow(QStringLiteral("Set the field:"), field_entry_);
    const char* names[kReadouts] = {
        "Media field H:", "Normalized resistance R:", "Sensitivity dR/dH:", "Smallest angle (rad):",
        "Largest angle (rad):"};
    for (int r = 0; r < kReadouts; ++r) {
        readouts_[r] = ReadoutValue();
        form->addRow(QString::fromUtf8(names[r]), readouts_[r]);
    }

    auto* legend_box = new QGroupBox(QStringLiteral("Picture legend"));
    legend_ = new PaletteLegend;
    (new QVBoxLayout(legend_box))->addWidget(legend_);

    auto* figures = new QHBoxLayout;
    figures->addWidget(run, 0);
    figures->addWidget(legend_box, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [buttons](const QString& text, auto action) {
        auto* b = new QPushButton(text);
        QObject::connect(b, &QPushButton::clicked, b, action);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("Save picture\u2026"), [this] { window_.SavePicture(this); });
    button(QStringLiteral("Export table\u2026"), [this] { window_.ExportTable(this); });
    button(QStringLiteral("Copy table"), [this] { window_.CopyTable(); });
    export_curve_ =
        button(QStringLiteral("Export curve\u2026"), [this] { window_.ExportCurve(this); });
    export_curve_->setEnabled(false);
    buttons->addStretch(1);

    auto* left = new QWidget;
    auto* column = new QVBoxLayout(left);
    column->addWidget(plot_, 1);
    column->addLayout(figures);
    column->addLayout(buttons);

    picture_ = new DoubledPicture;
    auto* scroll = new QScrollArea;
    scroll->setWidget(picture_);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setMinimumWidth(240);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(left);
    splitter->addWidget(scroll);
    // A wider window widens the plot; the picture has its size.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    (new QVBoxLayout(this))->addWidget(splitter);
    return splitter;
}

void Inspector::Place(const QWidget* beside, QSplitter& splitter) {
    // The frame the window manager gives the main window is the best guess
    // for this one's; until the main window has one, a typical title bar.
    const QScreen* screen = beside != nullptr ? beside->screen() : this->screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    QRect main = beside != nullptr ? beside->frameGeometry() : QRect();
    QMargins frame = beside != nullptr ? FrameMarginsOf(main, beside->geometry()) : QMargins();
    if (frame.isNull()) {
        frame = kTypicalFrame;
        main = main.marginsAdded(frame);
    }

    QRect placed;
    if (restoreGeometry(Settings().value(kGeometryKey).toByteArray())) {
        // Remembered, maybe on a bigger screen: back within this one.
        const QRect remembered = geometry().marginsAdded(frame);
        placed = WithinArea(remembered, area);
        if (placed != remembered) setGeometry(placed.marginsRemoved(frame));
    } else {
        placed = beside != nullptr
                     ? PlaceInspector({.available = area,
                                       .main_frame = main,
                                       .main_keep = window_.KeptInSight(),
                                       .preferred = kDefaultSize,
                                       .minimum = minimumSizeHint().expandedTo(minimumSize()),
                                       .frame = frame})
                     : WithinArea(QRect(area.topLeft(), kDefaultSize.grownBy(frame)), area);
        // The inner geometry: the window manager puts its frame around it.
        setGeometry(placed.marginsRemoved(frame));
    }

    const int width = placed.width() - frame.left() - frame.right();
    const int picture_width =
        std::min(kPictureShownWidth, std::max(width - kFiguresWidth, width / 3));
    splitter.setSizes({width - picture_width, picture_width});
}

Inspector::~Inspector() {
    if (isVisible()) SaveGeometry();
}

void Inspector::SetCurve(const CurveTable* table) {
    table_ = table;
    plot_->SetCurve(PlotDataOf(*table).curve, table->metrics.delta_r_percent);
    export_curve_->setEnabled(true);
    Follow();
}

void Inspector::Follow() {
    const std::string separator = DecimalSeparatorFromLocale();
    const int position = window_.Position();
    const auto text = [&separator](long double value) {
        return QString::fromStdString(TextFromFloat(value, separator));
    };
    readouts_[kField]->setText(text(MediaFieldFromPosition(position)));
    {
        const QSignalBlocker quiet(field_entry_);
        field_entry_->setValue(DecimalFieldFromPosition(position));
    }
    if (table_ != nullptr) {
        const PositionFigures& figures = table_->AtPosition(position);
        readouts_[kResistance]->setText(text(figures.resistance));
        readouts_[kSensitivity]->setText(text(figures.sensitivity));
        readouts_[kSmallestAngle]->setText(text(figures.angles.smallest));
        readouts_[kLargestAngle]->setText(text(figures.angles.largest));
        plot_->SetMarker(CurveRowFromPosition(position));
    } else {
        for (Readout r : {kResistance, kSensitivity, kSmallestAngle, kLargestAngle})
            readouts_[r]->setText(QStringLiteral("computing\u2026"));
    }
    // The picture as the window shows it, bitmap 0 through its palette.
    legend_->SetColours(window_.Colours());
    picture_->SetPicture(Doubled(window_.Picture()));
}

void Inspector::FieldEntered(double field) {
    const int position = PositionFromDecimalField(field);
    if (position != window_.Position()) window_.SetPosition(position);
}

void Inspector::closeEvent(QCloseEvent* event) {
    SaveGeometry();
    QWidget::closeEvent(event);
}

void Inspector::SaveGeometry() const {
    Settings().setValue(kGeometryKey, saveGeometry());
}

}  // namespace velmorin

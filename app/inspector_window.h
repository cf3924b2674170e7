// The Inspector: a window of its own beside the main window that follows it
// live. It shows
//   - the transfer curve R(H) over all 101 positions, with a marker at the
//     window's position (app/transfer_plot.h);
//   - readouts of the window's run: the media field (its full 15-digit text),
//     the normalized resistance, the sensitivity dR/dH at that field and the
//     smallest and largest angle of the grid;
//   - a field entry, 0.00 to 1.00 in steps of 0.01, that moves the window's
//     scroll bar (field 0.37 is position 63) and follows it;
//   - the legend of the picture: the palette's ramp for angles 0 to 1 rad,
//     the contour levels k/6 in their own colours, and which half shows what;
//   - the picture itself as the window shows it (its bitmap 0), every pixel
//     doubled.
//
// The numbers come from the curve table (core/curve_table.h): the same
// runs as the window's, bit for bit, computed once for every position. Until
// the table is there, the readouts that need it say so. Numbers are written
// like the window's, with the decimal separator of the user's locale.
//
// The window is resizable and remembers its place and size (QSettings,
// group "Inspector"). Closing it hides it; the link keeps it for the next
// opening.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>

#include "app/transfer_plot.h"
#include "core/curve_table.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace velmorin {

// The window the Inspector follows, as the Inspector sees it: its scroll
// position, its picture and palette as shown, and its exports. The link
// (inspector_link.h) is one.
class InspectedWindow {
  public:
    virtual int Position() const = 0;
    // Moves the window's scroll bar, which runs the analysis as any move does.
    virtual void SetPosition(int position) = 0;
    // The picture as the window shows it, and the 256 colours of its palette
    // (0xAARRGGBB).
    virtual const QImage& Picture() const = 0;
    virtual const QRgb* Colours() const = 0;
    // The exports; each asks for a file where it writes one.
    virtual void SavePicture(QWidget* parent) = 0;
    virtual void ExportTable(QWidget* parent) = 0;
    virtual void CopyTable() = 0;
    virtual void ExportCurve(QWidget* parent) = 0;
    // What of the window must stay in sight when the Inspector opens over
    // it (its scroll bar and resistance box), in global coordinates.
    virtual QRect KeptInSight() const = 0;

  protected:
    ~InspectedWindow() = default;
};

// The plot of a curve table, without a marker.
PlotData PlotDataOf(const CurveTable& table);

// The palette's ramp for the angles 0 to 1 rad, as the picture colours its
// squares and arrows, with the contour levels 1/6 to 5/6 marked across it in
// their colours, on the picture's background; below it, which half of the
// picture shows what.
class PaletteLegend : public QWidget {
  public:
    explicit PaletteLegend(QWidget* parent = nullptr);

    // The 256 colours of the picture's palette (0xAARRGGBB).
    void SetColours(const QRgb* colours);

    // Where things are, for tests that read the drawn legend: the ramp, the
    // column of an angle on it, and the column of level k/6.
    QRect Ramp() const;
    int AngleColumn(float angle) const;
    int LevelColumn(int k) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }
    QSize minimumSizeHint() const override { return {260, heightForWidth(260)}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Where the note on the picture's halves goes at a width.
    QRect NoteArea(int width) const;

    std::array<QRgb, 256> colours_{};
};

// A picture with every pixel doubled.
class DoubledPicture : public QWidget {
  public:
    explicit DoubledPicture(QWidget* parent = nullptr);
    void SetPicture(QImage picture);
    const QImage& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
};

class Inspector : public QWidget {
  public:
    // A top-level window; parent only places it beside the main window the
    // first time (without a remembered geometry).
    Inspector(InspectedWindow& window, QWidget* beside);
    ~Inspector() override;

    // Shows the window's run at its current position.
    void Follow();
    // The curve table, once it is there; it must outlive the Inspector.
    void SetCurve(const CurveTable* table);

    enum Readout { kField, kResistance, kSensitivity, kSmallestAngle, kLargestAngle, kReadouts };
    QLabel* ReadoutLabel(Readout readout) const { return readouts_[readout]; }
    QDoubleSpinBox* FieldEntry() const { return field_entry_; }
    TransferPlot* Plot() const { return plot_; }
    PaletteLegend* Legend() const { return legend_; }
    DoubledPicture* PictureView() const { return picture_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The plot, the readouts with the field entry, the legend and the
    // buttons on the left, the picture on the right; returns the splitter
    // between the two.
    QSplitter* BuildLayout();
    // The size and place of a first opening, beside the main window
    // (app/placement.h), or the ones remembered, brought within the screen.
    void Place(const QWidget* beside, QSplitter& splitter);
    void FieldEntered(double field);
    void SaveGeometry() const;

    InspectedWindow& window_;
    const CurveTable* table_ = nullptr;
    std::array<QLabel*, kReadouts> readouts_{};
    QDoubleSpinBox* field_entry_ = nullptr;
    TransferPlot* plot_ = nullptr;
    PaletteLegend* legend_ = nullptr;
    DoubledPicture* picture_ = nullptr;
    QPushButton* export_curve_ = nullptr;
};

}  // namespace velmorin

// The Inspector: a window of its own beside the main window, where a design
// is set, its transfer curve computed and compared with others. It shows
//   - the transfer curve of the design it shows (views/transfer_plot.h) with a
//     marker at its field, and up to kMaxPinned pinned curves beside it, each
//     in its own colour and dash pattern, with a legend naming what differs
//     between them; pinned curves are removed one by one (the legend's
//     context menu, or Remove) or all at once. The vertical axis is the
//     user's choice (R, dR/R0 in percent, or R/R0), kept while curves are
//     pinned and removed; the plot reads off under the pointer, zooms, pans,
//     and a click in it sets the field;
//   - which design it shows: "Showing: the window's design", or a summary of
//     another design (inspector/compared_curves.h DesignSummary), its values
//     as the user typed them;
//   - readouts of the run at the field, to six significant digits with
//     their units, the exact value as a tooltip: the media field as entered
//     (for the exact model its single-precision value too), the resistance
//     (normalized, or in ohms for a physical design), the sensitivity dR/dH
//     at that field (per unit field) and the smallest and largest angle;
//   - a field entry in steps of 0.01: 0 to 1, and -1 to 1 for a physical
//     design (inspector/field_entry.h); for a micromagnetic design in kA/m
//     in steps of 0.1 over its path's fields;
//   - the picture of the design shown at its field (views/design_picture.h):
//     for the window's design the window's picture as the window shows it
//     (its bitmap 0), with its legend: the palette's ramp for angles 0 to 1
//     rad, the contour levels k/6 in their own colours, and which half shows
//     what; for another design the angle map of its run at the Inspector's
//     field with what reads it, and, for a design whose resistance comes
//     from current flow, the current density as arrows over it while
//     "Current" is checked;
//   - the design panel (inspector/design_panel.h): a design of either model,
//     applied, stopped, saved and opened as a design file;
//   - the study view (views/study_view.h), in a tab of its own: a result of
//     velmorin-cli study, opened with "Open study...";
//   - the bridge of four copies of the element of the design shown, in a
//     tab of its own (inspector/bridge_page.h), its output read at the
//     Inspector's field;
//   - the exports of what it shows (inspector_files.cpp), a menu bar (File,
//     View, Help) with the usual shortcuts, and a status bar that says what
//     was saved.
//
// The window's design. Until another design is applied, and again after
// "Window's design", the Inspector follows the window: the marker and the
// field entry follow its scroll bar, the entry moves the bar, and the
// numbers come from the curve table (design/curve_table.h), the same runs as
// the window's, bit for bit. Until the table is there, the figures that need
// the curve say "computing…"; the others come from the window's run.
//
// A micromagnetic design. Its curve is its loop (design/sensor_run.h
// RunDesignLoop), drawn in the order of its path with arrows of direction,
// its fields in kA/m. At the Inspector's field its state is stepped from the
// state before, on the run's thread (the first from the state its bias
// sets): each field entered relaxes the element's magnetization from where
// it was, so the fields entered are a path of their own, and a field
// entered before the last one is done stops that one and goes on from
// where it got. The picture shows the magnetization (the in-plane angle of
// each cell, with arrows of its direction) and, with "Current", the current
// density; the readouts give the state's field, resistance, the slope of
// its branch of the loop there (Ω per kA/m) and its smallest and largest
// angle. The table and field exports are the other models'.
//
// Another design. Apply computes its curve over its model's fields
// (design/sensor_run.h MetricsFields) on a thread of its own
// (inspector/task_thread.h), with a progress bar, the time left and Stop,
// which keeps the points computed so far (drawn dashed, marked partial). Its
// run at the Inspector's field, the angle map of that run and its picture
// are made on another thread, a request superseding the one before it; the
// readouts say "computing…" meanwhile. A resize rescales the picture there
// is and composes it again on a third. Nothing heavy is done on the
// window's thread, whatever the design. The main window goes on showing the
// window's design.
//
// Numbers are written like the window's, with the decimal separator of the
// user's locale.
//
// The window is resizable and remembers its place, its size and its
// divider (QSettings, group "Inspector"). Closing it hides it; the link
// keeps it for the next opening.
#pragma once

#include <QDoubleSpinBox>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "design/curve_table.h"
#include "design/sensor_design.h"
#include "design/sensor_run.h"
#include "inspector/compared_curves.h"
#include "inspector/field_entry.h"
#include "inspector/inspected_window.h"
#include "inspector/task_thread.h"
#include "views/design_picture.h"
#include "views/palette_legend.h"
#include "views/transfer_plot.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;

namespace velmorin {

// The plot of a curve table, without a marker.
PlotData PlotDataOf(const CurveTable& table);

// Where Export field writes the current density beside the magnetization's
// file: its ".ovf" (in any case) replaced by "-current.ovf", or that added
// to a name without it ("field.ovf" -> "field-current.ovf").
std::string CurrentFieldPath(const std::string& path);

class BridgePage;
class DesignPanel;
class StudyView;

class Inspector : public QWidget {
  public:
    // A top-level window; parent only places it beside the main window the
    // first time (without a remembered geometry).
    Inspector(InspectedWindow& window, QWidget* beside);
    ~Inspector() override;

    static constexpr int kMaxPinned = kPinnedStyles;

    // Shows the window's run at its current position (the window's picture
    // in any case; the rest while the Inspector shows the window's design).
    void Follow();
    // The curve table, once it is there; it must outlive the Inspector.
    void SetCurve(const CurveTable* table);

    // The design shown: none for the window's.
    const std::optional<SensorDesign>& ShownDesign() const { return design_; }
    // Shows a design: its curve and its run at the Inspector's field, each
    // computed on a thread of its own. The window's design (SensorDesign{})
    // is the window's, followed.
    void ShowDesign(const SensorDesign& design, const TypedTexts& typed = {});
    void ShowWindowDesign();
    // Stops the curve being computed; the design stays shown, with the
    // points computed so far, partial.
    void StopCurve();
    bool ComputingCurve() const { return computing_; }
    bool CurvePartial() const { return partial_; }
    // Whether the run at the Inspector's field and its picture are on their
    // way (the readouts say "computing…").
    bool RunPending() const { return design_ && !run_ && !magnetic_run_ && run_problem_.empty(); }
    // The run of the shown design at the Inspector's field, once it is
    // there (none for the window's design).
    const SensorRun* ShownRun() const { return run_ ? &*run_ : nullptr; }
    // The state of a micromagnetic design shown at the Inspector's field,
    // once it is there.
    const micromagnetic::StateSnapshot* ShownState() const {
        return magnetic_run_ ? &*magnetic_run_ : nullptr;
    }

    // Pins the curve shown now; false when there is none yet, it is pinned
    // already, or kMaxPinned curves are.
    bool Pin();
    void RemovePinned(int index);
    void ClearPinned();
    const std::vector<PinnedCurve>& Pinned() const { return pinned_; }
    // Every curve the plot shows, the pinned ones first, the current one
    // last (once it is there, and unless it is pinned).
    std::vector<DesignCurve> ShownCurves() const;
    // Only the window's curve is shown, nothing pinned.
    bool ShowsOnlyTheWindowsCurve() const { return !design_ && pinned_.empty(); }

    // Save design... and Open design...: the panel's design to a design file
    // (design/design_file.h), and a design file into the panel, applied. Files
    // are asked for and problems shown through the window's prompts.
    void SaveDesign();
    void OpenDesign();

    // Export field...: the magnetization of the design shown at its field
    // as an OVF 2.0 file (export/field_file.h), text or binary as chosen in
    // the save dialog, and, when its run has current flow, the current
    // density in the same form beside it (CurrentFieldPath). A file that
    // would replace one the dialog did not ask about is asked about first;
    // nothing is written when the second file could not be. Not before the
    // run of another design at its field is there.
    void ExportField();
    // Open study...: asks for a result of velmorin-cli study and shows it in
    // the Study tab, through the window's prompts.
    void OpenStudy();
    // Save picture... and Export table...: what the Inspector shows. For the
    // window's design the window's (velmorin-cli picture and table at its
    // position); for another design the picture as drawn (the angle map
    // with its colour bar, scales, hatching and arrows) as a PNG, and the
    // table of its run's angles at the Inspector's field (velmorin-cli
    // table --field F of the design).
    void SavePicture();
    void ExportTable();

    // The vertical axis of the plot.
    void SetAxis(YAxis axis);
    YAxis Axis() const { return axis_; }

    enum Readout { kField, kResistance, kSensitivity, kSmallestAngle, kLargestAngle, kReadouts };
    QLabel* ReadoutLabel(Readout readout) const { return readouts_[readout]; }
    QLabel* ReadoutName(Readout readout) const { return readout_names_[readout]; }
    FieldSpinBox* FieldEntry() const { return field_entry_; }
    QComboBox* AxisChoice() const { return axis_choice_; }
    QMenuBar* MenuBar() const { return menu_bar_; }
    QStatusBar* StatusBar() const { return status_bar_; }
    QSplitter* Divider() const { return splitter_; }
    TransferPlot* Plot() const { return plot_; }
    PaletteLegend* Legend() const { return legend_; }
    DesignPicture* PictureView() const { return picture_; }
    QLabel* PictureTitle() const { return picture_title_; }
    QCheckBox* CurrentBox() const { return current_; }
    QGroupBox* LegendBox() const { return legend_box_; }
    StudyView* Study() const { return study_; }
    BridgePage* Bridge() const { return bridge_; }
    QPushButton* ExportFieldButton() const { return export_field_; }
    QPushButton* OpenStudyButton() const { return open_study_; }
    DesignPanel* Panel() const { return panel_; }
    QLabel* ShowingLabel() const { return showing_; }
    QPushButton* PinButton() const { return pin_; }
    QPushButton* ClearButton() const { return clear_; }
    QTabWidget* Tabs() const { return tabs_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The plot, what it shows, the pinned curves, the readouts with the
    // field entry and the buttons on the left; the picture with its legend,
    // the design panel and the study view in tabs on the right; returns the
    // splitter between the two.
    QSplitter* BuildLayout();
    // The left side: the plot, what it shows, the pinned curves' buttons,
    // the run's box and the export buttons.
    QWidget* BuildFigures();
    QWidget* BuildCurvesRow();
    QGroupBox* BuildRunBox();
    QGridLayout* BuildButtons();
    // The tabs' pages.
    QWidget* BuildPicturePage();
    DesignPanel* BuildDesignPage();
    StudyView* BuildStudyPage();
    QWidget* BuildAxisRow();
    QMenuBar* BuildMenus();
    // The plot's context menu at a point of it.
    void ShowPlotMenu(const QPoint& at);
    void AddAxisChoices(QMenu& menu);
    // Remove and Clear all for the pinned curves, the one at `index` first
    // (none: every one to choose from).
    void AddRemovals(QMenu& menu, std::optional<int> index);
    // The size and place of a first opening, beside the main window
    // (inspector/placement.h), or the ones remembered, brought within the screen.
    void Place(QWidget* beside, QSplitter& splitter);
    void FieldEntered(double field);
    // A field chosen on the plot: the nearest the entry takes.
    void FieldChosen(double field);
    void SaveGeometry() const;

    // The current curve, when it is there, and the pinned curve of its
    // design, if any.
    std::optional<DesignCurve> CurrentCurve() const;
    std::optional<int> PinnedAs(const DesignCurve& curve) const;
    void StartRun();
    // The micromagnetic design's state stepped to the Inspector's field.
    void StartStep();
    void StateArrived(micromagnetic::StateSnapshot state, std::shared_ptr<const AngleMap> map,
                      ComposedPicture picture);
    // The curve being computed: a micromagnetic design's loop, or the other
    // models' curve over their fields.
    void StartLoop(const SensorDesign& design);
    void StartCurve(const SensorDesign& design);
    void CurveProgress(int done, int total, const SensorPoint& point);
    void CurveArrived(SensorCurve curve);
    void CurveFailed(const std::string& why);
    void RunArrived(SensorRun run, std::shared_ptr<const AngleMap> map, ComposedPicture picture);
    // Composes the design's picture at a size on the picture's thread.
    void ComposePicture(std::shared_ptr<const AngleMap> map, QSize size, bool current,
                        std::function<void(ComposedPicture)> present);
    // A line in the status bar; saves and exports say what they wrote.
    void Say(const std::string& message);
    void RunFailed(const std::string& why);
    // Brings everything shown up to date with the state.
    void ShowState();
    void ShowReadouts();
    void ShowWindowReadouts();
    void ShowDesignReadouts();
    void ShowStateReadouts();
    // A readout of a value to six significant digits and its unit, the
    // exact value as the tooltip (`exact` below it, if any).
    void SetReadout(Readout readout, long double value, const QString& unit,
                    const QString& exact = {});
    void ShowPlot();
    // Pin, Remove, Clear all and Export curve as the curves shown allow:
    // `current` when there is a current curve, `pinned` when it is pinned.
    void EnableCurveButtons(bool current, bool pinned);
    // The picture of the design shown, its title, its legend and "Current".
    void ShowPicture();
    void SetFieldRange(double low, double value, double high = 1.0);

    InspectedWindow& window_;
    const CurveTable* table_ = nullptr;
    std::optional<SensorDesign> design_;
    TypedTexts typed_;                                       // the design's values as typed
    std::optional<std::vector<SensorPoint>> design_points_;  // its curve, once there
    std::vector<SensorPoint> computed_;                      // its points so far
    std::vector<bool> design_down_;                          // a loop's falling points
    std::vector<bool> computed_down_;
    bool computing_ = false;
    bool partial_ = false;       // stopped: design_points_ holds the points computed
    std::string curve_problem_;  // why the shown design has no curve
    double field_ = 0;           // the Inspector's field for a design
    std::optional<SensorRun> run_;
    std::shared_ptr<const AngleMap> run_map_;
    // A micromagnetic design's state, stepped on the run's thread only; and
    // the last one shown.
    struct SteppedState;
    std::shared_ptr<SteppedState> stepped_;
    std::optional<micromagnetic::StateSnapshot> magnetic_run_;
    std::string run_problem_;
    YAxis axis_ = YAxis::kResistance;
    std::vector<PinnedCurve> pinned_;

    std::array<QLabel*, kReadouts> readouts_{};
    std::array<QLabel*, kReadouts> readout_names_{};
    FieldSpinBox* field_entry_ = nullptr;
    TransferPlot* plot_ = nullptr;
    QLabel* showing_ = nullptr;
    QPushButton* pin_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* clear_ = nullptr;
    PaletteLegend* legend_ = nullptr;
    QGroupBox* legend_box_ = nullptr;
    DesignPicture* picture_ = nullptr;
    QLabel* picture_title_ = nullptr;
    QCheckBox* current_ = nullptr;
    QPushButton* export_curve_ = nullptr;
    QPushButton* export_field_ = nullptr;
    QPushButton* open_study_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    DesignPanel* panel_ = nullptr;
    StudyView* study_ = nullptr;
    BridgePage* bridge_ = nullptr;
    QComboBox* axis_choice_ = nullptr;
    QMenuBar* menu_bar_ = nullptr;
    QStatusBar* status_bar_ = nullptr;
    QSplitter* splitter_ = nullptr;

    // Last, so they stop and are waited for before anything else goes.
    TaskThread curve_thread_;
    TaskThread run_thread_;
    TaskThread picture_thread_;
};

}  // namespace velmorin

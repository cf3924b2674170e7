/*
 * Shows the results of either the window's own sensor or a typed design: a field entry, a picture,
 * numeric readouts and a resistance plot with pinned curves. With design_ empty, values come from
 * window_ and table_; otherwise the curve, the run at one field and the picture are worked out on
 * background threads. Those tasks capture copies and hand results back through posted closures,
 * which store them in members and call the Show methods. The Show methods redraw from the members,
 * so members must be reset or set before a Show method is called.
 */
#include "inspector/inspector_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "exact/picture.h"
#include "inspector/bridge_page.h"
#include "inspector/design_panel.h"
#include "micromagnetic/sensor_loop.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "support/resource_pool.h"
#include "support/run_watch.h"
#include "views/plot_axes.h"

namespace velmorin {
namespace {

const QString kComputing = QStringLiteral("computing\u2026");
// Readouts show this many significant digits, while the tooltip set beside each one gives the
// value through ExactText.
constexpr int kSignificant = 6;
// How long a status line stays, ms.
constexpr int kStatusMs = 10000;

// The parameter is long double so that a float or a double can be passed without rounding before
// its text is made.
QString ExactText(long double value) {
    return QString::fromStdString(TextFromFloat(value, DecimalSeparatorFromLocale()));
}

// The unit of a field for readouts of quantities per field: the exact and
// the physical model take fractions of full field.
QString PerField(Model /*model*/) {
    return QStringLiteral("per unit field");
}

// dR/R0 over a loop's whole range: the branches' mean R at the highest field
// less that at the lowest, over their mean R at zero field; 0 without one.
double LoopDeltaPercent(const DesignCurve& loop) {
    // front() is taken as the lowest field and back() as the highest for both branches, so the
    // down branch must come in rising field order too.
    const std::vector<SensorPoint> up = BranchOf(loop, false);
    const std::vector<SensorPoint> down = BranchOf(loop, true);
    double sum_low = 0, sum_high = 0, sum_zero = 0;
    int n = 0, zeros = 0;
    // An empty branch is skipped, and a branch without a value at zero field still counts for the
    // ends. Hence n and zeros are counted apart, and each sum is divided by its own count.
    for (const std::vector<SensorPoint>* branch : {&up, &down}) {
        if (branch->empty()) continue;
        sum_low += branch->front().resistance;
        sum_high += branch->back().resistance;
        ++n;
        if (const std::optional<double> r0 = ResistanceAtZero(*branch)) {
            sum_zero += *r0;
            ++zeros;
        }
    }
    // For branches running from 10 to 11 and from 10.2 to 11.2, with 10.5 and 10.7 at zero field,
    // the mean rise is (22.2 - 20.2) / 2 = 1 and the mean at zero is 10.6, which gives about 9.43
    // percent.
    if (n == 0 || zeros == 0 || sum_zero == 0) return 0;
    return (sum_high - sum_low) / n / (sum_zero / zeros) * 100;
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

// Keeps the pointer and not a copy, so the table must outlive its use here. Null means there is no
// table yet: the plot then has no window curve and the readouts run the model directly.
void Inspector::SetCurve(const CurveTable* table) {
    table_ = table;
    ShowState();
}

void Inspector::Follow() {
    // The picture as the window shows it, bitmap 0 through its palette.
    legend_->SetColours(window_.Colours());
    // A shown design has its own field and picture, so the window's position must not overwrite
    // them; only the legend's colours still follow the window.
    if (design_) return;
    picture_->ShowPicture(window_.Picture());
    {
        // The value is only being mirrored from the window. With signals blocked it does not come
        // back as if the user had entered it.
        const QSignalBlocker quiet(field_entry_);
        field_entry_->setValue(DecimalFieldFromPosition(window_.Position()));
    }
    ShowReadouts();
    if (table_ != nullptr) plot_->SetMarker(CurveRowFromPosition(window_.Position()));
}

// Without a design the entered field becomes a window position, and the window is moved only if
// that position differs from the present one. With a design the field is kept in field_ and a new
// run starts.
void Inspector::FieldEntered(double field) {
    if (!design_) {
        const int position = PositionFromDecimalField(field);
        if (position != window_.Position()) window_.SetPosition(position);
        return;
    }
    field_ = field;
    bridge_->SetField(field_);
    // StartRun clears the former result first, so the three calls after it show the new field as
    // computing instead of pairing it with old values.
    StartRun();
    ShowReadouts();
    ShowPlot();
    ShowPicture();
}

void Inspector::FieldChosen(double field) {
    const double step = field_entry_->singleStep();
    // Snaps to the entry's step before clamping, so a field of 0.237 at a step of 0.01 becomes
    // 0.24. Signals are not blocked here, so a changed value is reported like a typed one.
    const double rounded = std::clamp(std::round(field / step) * step, field_entry_->minimum(),
                                      field_entry_->maximum());
    field_entry_->setValue(rounded);
}

void Inspector::SetFieldRange(double low, double value, double high) {
    field_entry_->ClearNote();
    // setRange can itself move the value into the new limits and emit a signal, so the blocker
    // must be in place before the range is changed as well as before the value is set.
    const QSignalBlocker quiet(field_entry_);
    // The step and tooltip depend on design_, so callers must set or reset design_ before they
    // call this.
    const bool magnetic = design_ && design_->model == Model::kMicromagnetic;
    field_entry_->setSingleStep(magnetic ? 0.1 : 0.01);
    field_entry_->setRange(low, high);
    field_entry_->setValue(value);
    if (magnetic) {
        field_entry_->setToolTip(
            QStringLiteral("Media field in kA/m, from %1 to %2, for the design shown: each field "
                           "entered relaxes its state from the one before")
                .arg(QLocale().toString(low), QLocale().toString(high)));
        return;
    }
    field_entry_->setToolTip(
        design_ ? QStringLiteral("Media field, a fraction of full field, from %1 to 1, for the "
                                 "design shown")
                      .arg(QLocale().toString(low, 'f', 0))
                : QStringLiteral(
                      "Media field, a fraction of full field; moves the window's scroll bar"));
}

void Inspector::Say(const std::string& message) {
    status_bar_->showMessage(QString::fromStdString(message), kStatusMs);
}

// ------------------------------------------------------------ the design shown

void Inspector::ShowDesign(const SensorDesign& design, const TypedTexts& typed) {
    // A design equal to a default-constructed one stands for the window's own design, so choosing
    // it leaves design mode instead of starting any run.
    if (design == SensorDesign{}) {
        ShowWindowDesign();
        return;
    }
    design_ = design;
    typed_ = typed;
    // Everything gathered for the former design goes before new tasks start. CurveProgress appends
    // to computed_, and stale entries there would be counted and drawn as points of the new
    // design.
    design_points_.reset();
    computed_.clear();
    design_down_.clear();
    computed_down_.clear();
    partial_ = false;
    curve_problem_.clear();
    magnetic_run_.reset();
    // Dropping the stepped state makes the next StartStep build a fresh one, so the new design
    // does not inherit the magnetization history of the one before.
    stepped_.reset();
    picture_->Clear();  // until its run is there
    if (design.model == Model::kMicromagnetic) {
        const double low = std::min(design.micromagnetic.from_ka_m, design.micromagnetic.to_ka_m);
        const double high = std::max(design.micromagnetic.from_ka_m, design.micromagnetic.to_ka_m);
        // Starts at zero field when the loop covers it, otherwise at the nearest end: a loop from
        // -80 to 80 starts at 0, one from 20 to 80 at 20.
        field_ = std::clamp(0.0, low, high);
        SetFieldRange(low, field_, high);
    } else {
        const double low = LowestField(design.model);
        // Keeps the field already entered as far as the model allows. It is read before
        // SetFieldRange, which replaces the entry's value.
        field_ = std::clamp(field_entry_->value(), low, 1.0);
        SetFieldRange(low, field_);
    }
    bridge_->SetField(field_);
    bridge_->ShowDesign(design_);

    // Set before StartRun and ShowState, because the readouts use this flag to choose between
    // "computing" and "no curve".
    computing_ = true;
    panel_->SetRunning(true);
    if (design.model == Model::kMicromagnetic) {
        StartLoop(design);
    } else {
        StartCurve(design);
    }
    StartRun();
    ShowState();
}

// Computes the resistance curve over the metrics fields on the curve thread. Each point is posted
// to CurveProgress as it is ready; the whole curve goes to CurveArrived, or an exception's text to
// CurveFailed.
void Inspector::StartCurve(const SensorDesign& design) {
    const std::vector<double> fields = MetricsFields(design);
    const int total = static_cast<int>(fields.size());
    panel_->SetProgress(0, total);
    curve_thread_.Start(
        [this, design, fields, total](std::stop_token stop, const TaskThread::Post& post) {
            try {
                RunWatch watch;
                // Passes a stop request on to the watch, so a solve under way can end early. It is
                // declared after the watch and so destroyed before it, which means the callback
                // can't touch a dead watch.
                const std::stop_callback on_stop(stop, [&watch] { watch.Stop(); });
                SensorCurve curve = RunSensorCurve(
                    design, fields,
                    [&](int k, const SensorPoint& point) {
                        post([this, k, total, point] { CurveProgress(k + 1, total, point); });
                        return !stop.stop_requested();
                    },
                    &watch);
                // A stopped curve posts nothing, since StopCurve builds the partial curve from the
                // points already received.
                if (curve.stopped || stop.stop_requested()) return;
                // The shared pointer keeps the closure copyable, while its target can still be
                // moved out when the closure runs.
                auto done = std::make_shared<SensorCurve>(std::move(curve));
                post([this, done] { CurveArrived(std::move(*done)); });
            } catch (const std::exception& error) {
                post([this, why = std::string(error.what())] { CurveFailed(why); });
            }
        });
}

// The counterpart of StartCurve for a micromagnetic loop. The fields follow a path that can pass
// the same field twice, so each point also carries a flag for the down branch.
void Inspector::StartLoop(const SensorDesign& design) {
    const int total = static_cast<int>(micromagnetic::PathOf(design.Range()).size());
    panel_->SetProgress(0, total);
    curve_thread_.Start([this, design, total](std::stop_token stop, const TaskThread::Post& post) {
        // The Inspector's points of a loop: fields in kA/m.
        const auto shown = [](const micromagnetic::StatePoint& p) {
            // Loop points come in A/m and are kept in kA/m, the unit of the entry and the plot:
            // 25000 becomes 25.
            return SensorPoint{p.field / 1e3, p.resistance_ohm, 0, p.converged};
        };
        try {
            RunWatch watch;
            const std::stop_callback on_stop(stop, [&watch] { watch.Stop(); });
            const micromagnetic::SensorLoop loop = RunDesignLoop(
                design,
                [&](int k, const micromagnetic::StatePoint& point) {
                    post([this, k, total, point = shown(point),
                          down = point.branch == magnetics::Branch::kDown] {
                        // The flag is pushed in the same closure as its point, so computed_down_
                        // and computed_ stay equally long and StopCurve can use them as a matching
                        // pair.
                        computed_down_.push_back(down);
                        CurveProgress(k + 1, total, point);
                    });
                    return !stop.stop_requested();
                },
                &watch);
            if (loop.stopped || stop.stop_requested()) return;
            auto done = std::make_shared<SensorCurve>();
            auto down = std::make_shared<std::vector<bool>>();
            for (const micromagnetic::StatePoint& p : loop.points) {
                done->points.push_back(shown(p));
                down->push_back(p.branch == magnetics::Branch::kDown);
            }
            post([this, done, down] {
                // The flags are stored first because CurveArrived redraws at once, and the loop
                // can only be split into branches with them.
                design_down_ = std::move(*down);
                CurveArrived(std::move(*done));
            });
        } catch (const std::exception& error) {
            post([this, why = std::string(error.what())] { CurveFailed(why); });
        }
    });
}

void Inspector::ShowWindowDesign() {
    // The threads are asked to stop before the members are cleared, as results of the abandoned
    // design have no place in the window's view.
    curve_thread_.Stop();
    run_thread_.Stop();
    picture_thread_.Stop();
    design_.reset();
    typed_.clear();
    design_points_.reset();
    computed_.clear();
    design_down_.clear();
    computed_down_.clear();
    partial_ = false;
    run_.reset();
    run_map_.reset();
    magnetic_run_.reset();
    stepped_.reset();
    computing_ = false;
    panel_->SetRunning(false);
    // Comes after design_ is reset so that the entry gets the step and tooltip of the window's
    // field, not those of the former design.
    SetFieldRange(0, DecimalFieldFromPosition(window_.Position()));
    bridge_->ShowDesign(std::nullopt);
    picture_->ShowPicture(window_.Picture());
    ShowState();
}

// Ends only the curve; the run at the entered field goes on. Does nothing when no curve is being
// computed, so a finished curve is never marked partial.
void Inspector::StopCurve() {
    if (!computing_) return;
    curve_thread_.Stop();
    computing_ = false;
    panel_->SetRunning(false);
    if (computed_.empty()) {
        // curve_problem_ is worded to follow both "curve" in ShowState and "No curve: it" in
        // ShowPlot, so new texts must fit both sentences.
        curve_problem_ = "stopped";
    } else {
        // What was computed stays, marked partial.
        design_points_ = computed_;
        design_down_ = computed_down_;
        partial_ = true;
        // The total is worked out again from the design, by the same rule StartLoop or StartCurve
        // used, to give a text such as "stopped after 12 of 41 fields".
        const std::size_t total = design_->model == Model::kMicromagnetic
                                      ? micromagnetic::PathOf(design_->Range()).size()
                                      : MetricsFields(*design_).size();
        curve_problem_ = "stopped after " + std::to_string(computed_.size()) + " of " +
                         std::to_string(total) + " fields";
    }
    ShowState();
}

// Runs the shown design at field_ alone, apart from its curve. Needs design_ to be set. An empty
// run_ with an empty run_problem_ is what the Show methods read as computing.
void Inspector::StartRun() {
    run_.reset();
    run_map_.reset();
    run_problem_.clear();
    if (design_->model == Model::kMicromagnetic) {
        StartStep();
        return;
    }
    // The exact model's fields are singles.
    const double field = design_->model == Model::kExact ? static_cast<float>(field_) : field_;
    // The widget's size and its current setting are read here, before the task starts, so the
    // worker thread never has to touch the widget.
    const QSize size = picture_->size();
    const bool current = picture_->CurrentShown();
    run_thread_.Start([this, design = *design_, field, size, current](
                          std::stop_token stop, const TaskThread::Post& post) {
        try {
            RunWatch watch;
            const std::stop_callback on_stop(stop, [&watch] { watch.Stop(); });
            auto run = std::make_shared<SensorRun>(RunSensor(design, field, &watch));
            // A stopped run is incomplete and is dropped without a post. The later stop check
            // saves composing a picture nobody will see.
            if (run->stopped || stop.stop_requested()) return;
            auto map = std::make_shared<const AngleMap>(AngleMapOf(design, *run));
            if (stop.stop_requested()) return;
            auto picture =
                std::make_shared<ComposedPicture>(ComposeMapPicture(*map, size, current));
            post([this, run, map, picture] {
                RunArrived(std::move(*run), map, std::move(*picture));
            });
        } catch (const std::exception& error) {
            post([this, why = std::string(error.what())] { RunFailed(why); });
        }
    });
}

// A micromagnetic design's state, made and stepped on the run's thread.
struct Inspector::SteppedState {
    // A copy, so that the worker never reads design_, which can change while a step is running.
    SensorDesign design;
    // Null until the first step, which builds it on the run's thread.
    std::unique_ptr<micromagnetic::SensorState> state;
    double last_field = 0;  // A/m, of the last whole step
    bool stepped = false;
};

// Relaxes the micromagnetic state to field_, starting from where the last step left it, so the
// result depends on the order in which fields were entered.
void Inspector::StartStep() {
    magnetic_run_.reset();
    if (!stepped_) stepped_ = std::make_shared<SteppedState>(SteppedState{*design_, {}, 0, false});
    const double field = field_ * 1e3;  // kA/m to A/m
    const QSize size = picture_->size();
    const bool current = picture_->CurrentShown();
    // The task holds its own reference to the stepped state. If ShowDesign drops stepped_
    // meanwhile, the state lives on until the task ends.
    run_thread_.Start([this, stepped = stepped_, field, size, current](
                          std::stop_token stop, const TaskThread::Post& post) {
        try {
            RunWatch watch;
            const std::stop_callback on_stop(stop, [&watch] { watch.Stop(); });
            if (!stepped->state) {
                const micromagnetic::MicromagneticDesign design = stepped->design.Micromagnetic();
                // As many threads as the mesh has use for, no more than the
                // machine has cores.
                const int threads =
                    std::min(micromagnetic::UsefulThreads(micromagnetic::ElementMeshOf(design)),
                             std::max(1, MachineCores()));
                // With use for 12 threads on 8 cores this takes 8. The lower bound of 1 on the
                // core count covers a count of zero.
                stepped->state = std::make_unique<micromagnetic::SensorState>(design, threads);
            }
            // The direction from the last whole step picks the branch: entering 20, 50 and then 30
            // kA/m gives up, up and down. The first step and a repeated field count as up.
            const magnetics::Branch branch = !stepped->stepped || field >= stepped->last_field
                                                 ? magnetics::Branch::kUp
                                                 : magnetics::Branch::kDown;
            // Stopped, the state goes on from where it got at the next field.
            const std::optional<micromagnetic::StatePoint> point =
                stepped->state->Step(field, branch, &watch);
            if (!point) return;
            // Recorded before the stop check: the state has completed this step even if its
            // picture is no longer wanted, and the next direction must be judged from here.
            stepped->last_field = field;
            stepped->stepped = true;
            if (stop.stop_requested()) return;
            auto state =
                std::make_shared<micromagnetic::StateSnapshot>(stepped->state->Snapshot(*point));
            auto map = std::make_shared<const AngleMap>(AngleMapOfState(stepped->design, *state));
            if (stop.stop_requested()) return;
            auto picture =
                std::make_shared<ComposedPicture>(ComposeMapPicture(*map, size, current));
            post([this, state, map, picture] {
                StateArrived(std::move(*state), map, std::move(*picture));
            });
        } catch (const std::exception& error) {
            post([this, why = std::string(error.what())] { RunFailed(why); });
        }
    });
}

// Stores the snapshot and a shared reference to the map before any redraw, because ShowReadouts
// takes the resistance from the one and the angles from the other.
void Inspector::StateArrived(micromagnetic::StateSnapshot state,
                             std::shared_ptr<const AngleMap> map, ComposedPicture picture) {
    magnetic_run_ = std::move(state);
    run_map_ = map;
    picture_->ShowMap(std::move(map), std::move(picture));
    ShowReadouts();
    ShowPlot();
    ShowPicture();
}

// Composes a map's picture again without running the model, on a thread of its own so that a run
// is not disturbed. The finished picture is moved into present, so the closure must run only once.
void Inspector::ComposePicture(std::shared_ptr<const AngleMap> map, QSize size, bool current,
                               std::function<void(ComposedPicture)> present) {
    picture_thread_.Start([map = std::move(map), size, current, present = std::move(present)](
                              std::stop_token stop, const TaskThread::Post& post) {
        auto picture = std::make_shared<ComposedPicture>(ComposeMapPicture(*map, size, current));
        if (stop.stop_requested()) return;
        post([present, picture] { present(std::move(*picture)); });
    });
}

// Gathers points in computed_ only; the plot draws design_points_, so a growing curve appears when
// it arrives whole or is stopped.
void Inspector::CurveProgress(int done, int total, const SensorPoint& point) {
    computed_.push_back(point);
    panel_->SetProgress(done, total);
}

void Inspector::CurveArrived(SensorCurve curve) {
    computing_ = false;
    panel_->SetRunning(false);
    design_points_ = std::move(curve.points);
    // Points that did not converge stay in the curve, and the problem text is shown beside it as a
    // note.
    if (!curve.Converged()) curve_problem_ = "the " + UnconvergedSomeFieldsText();
    ShowState();
}

// design_points_ stays empty, so the points received before the failure are not drawn and the plot
// gives the reason instead.
void Inspector::CurveFailed(const std::string& why) {
    computing_ = false;
    panel_->SetRunning(false);
    curve_problem_ = "could not be computed: " + why;
    ShowState();
}

void Inspector::RunArrived(SensorRun run, std::shared_ptr<const AngleMap> map,
                           ComposedPicture picture) {
    run_ = std::move(run);
    // Copied here, not moved, because the picture takes the same map on the next line and the
    // readouts need it for the angle range.
    run_map_ = map;
    picture_->ShowMap(std::move(map), std::move(picture));
    ShowReadouts();
    ShowPlot();
    ShowPicture();
}

// Takes failures of both StartRun and StartStep. The reason also ends the computing state, since
// the titles and readouts test whether run_problem_ is empty.
void Inspector::RunFailed(const std::string& why) {
    run_problem_ = why;
    picture_->Clear();
    ShowReadouts();
    ShowPicture();
}

// ------------------------------------------------------------ what is shown

std::optional<DesignCurve> Inspector::CurrentCurve() const {
    // Builds the curve on view from the members. A design without points yields none, even when
    // the window has a table, so the window's curve is never taken for the design's.
    DesignCurve current;
    if (design_) {
        if (!design_points_ || design_points_->empty()) return std::nullopt;
        current.design = *design_;
        current.points = *design_points_;
        current.down = design_down_;
        current.typed = typed_;
        current.partial = partial_;
        return current;
    }
    if (table_ == nullptr) return std::nullopt;
    current.window = true;
    current.points.reserve(table_->rows.size());
    // Table rows carry no convergence flag, so these points are entered as converged.
    for (const PositionFigures& row : table_->rows)
        current.points.push_back({row.field, row.resistance, 0, true});
    return current;
}

std::vector<DesignCurve> Inspector::ShownCurves() const {
    std::vector<DesignCurve> curves;
    for (const PinnedCurve& pinned : pinned_)
        curves.push_back(pinned.curve);
    std::optional<DesignCurve> current = CurrentCurve();
    // A current curve that is already pinned is left out, so that it isn't listed twice.
    if (current && !PinnedAs(*current)) curves.push_back(std::move(*current));
    return curves;
}

// Call this after any change of mode, curve or curve problem: it renews the summary line and then
// the readouts, plot and picture controls together.
void Inspector::ShowState() {
    if (design_) {
        std::string text = "Showing: " + DesignSummary(*design_, typed_);
        if (!curve_problem_.empty()) text += " (curve " + curve_problem_ + ")";
        showing_->setText(QString::fromStdString(text));
    } else {
        showing_->setText(QStringLiteral("Showing: the window's design"));
    }
    showing_->setToolTip(showing_->text());
    ShowReadouts();
    ShowPlot();
    ShowPicture();
}

void Inspector::ShowPicture() {
    const bool flow = design_ && design_->Method() == ResistanceMethod::kCurrent;
    legend_box_->setVisible(!design_);
    current_->setVisible(flow);
    current_->setEnabled(flow && picture_->HasCurrent());
    // For a design this needs run_, which StartStep does not fill, so the button stays off for
    // micromagnetic designs.
    export_field_->setEnabled(!design_ || run_);
    if (!design_) {
        picture_title_->setText(QStringLiteral("The window's picture at its position"));
        return;
    }
    const QString field =
        QString::fromStdString(TextFromFloat(field_, DecimalSeparatorFromLocale()));
    if (design_->model == Model::kMicromagnetic) {
        // Three states in a fixed order: a result, then still computing while no problem is noted,
        // then the reason for the failure.
        if (magnetic_run_) {
            picture_title_->setText(
                QStringLiteral("The design's magnetization at H = %1 kA/m").arg(field));
        } else if (run_problem_.empty()) {
            picture_title_->setText(
                QStringLiteral("The design's magnetization at H = %1 kA/m: computing\u2026")
                    .arg(field));
        } else {
            picture_title_->setText(QStringLiteral("No picture at H = %1 kA/m: not run: %2")
                                        .arg(field, QString::fromStdString(run_problem_)));
        }
        return;
    }
    if (run_) {
        picture_title_->setText(QStringLiteral("The design's angles at field %1").arg(field));
    } else if (run_problem_.empty()) {
        picture_title_->setText(
            QStringLiteral("The design's angles at field %1: computing\u2026").arg(field));
    } else {
        picture_title_->setText(QStringLiteral("No picture at field %1: not run: %2")
                                    .arg(field, QString::fromStdString(run_problem_)));
    }
}

void Inspector::SetReadout(Readout readout, long double value, const QString& unit,
                           const QString& exact) {
    const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    readouts_[readout]->setText(
        SignificantNumber(static_cast<double>(value), kSignificant, DecimalSeparatorFromLocale()) +
        suffix);
    // The tooltip gives the value in full with the same unit; a second line is added only when the
    // caller passes an exact text.
    QString tooltip = ExactText(value) + suffix;
    if (!exact.isEmpty()) tooltip += QLatin1Char('\n') + exact;
    readouts_[readout]->setToolTip(tooltip);
}

void Inspector::ShowReadouts() {
    const bool ohms = design_ && design_->model != Model::kExact;
    readout_names_[kResistance]->setText(ohms ? QStringLiteral("Resistance R:")
                                              : QStringLiteral("Normalized resistance R:"));
    if (design_) {
        ShowDesignReadouts();
    } else {
        ShowWindowReadouts();
    }
}

void Inspector::ShowWindowReadouts() {
    const int position = window_.Position();
    const QString per_field = PerField(Model::kExact);
    SetReadout(
        kField, DecimalFieldFromPosition(position), {},
        QStringLiteral("In single precision: %1").arg(ExactText(MediaFieldFromPosition(position))));
    if (table_ != nullptr) {
        // The table holds figures for each position, so nothing is computed while the user moves
        // through the window's positions.
        const PositionFigures& figures = table_->AtPosition(position);
        SetReadout(kResistance, figures.resistance, {});
        SetReadout(kSensitivity, figures.sensitivity, per_field);
        SetReadout(kSmallestAngle, figures.angles.smallest, {});
        SetReadout(kLargestAngle, figures.angles.largest, {});
    } else {
        // The window's run itself, until the curve table has it.
        const Relaxed run = RelaxAt(position);
        const AngleRange angles = AngleRangeOf(run.grid);
        SetReadout(kResistance, run.resistance, {});
        // The single run gives resistance and angles but no slope, so the sensitivity has to wait
        // for the table.
        readouts_[kSensitivity]->setText(kComputing);
        readouts_[kSensitivity]->setToolTip({});
        SetReadout(kSmallestAngle, angles.smallest, {});
        SetReadout(kLargestAngle, angles.largest, {});
    }
}

void Inspector::ShowStateReadouts() {
    const QString per_ka_m = QStringLiteral("\u03a9 per kA/m");
    SetReadout(kField, field_, QStringLiteral("kA/m"));
    const auto say = [this](Readout r, const QString& text) {
        readouts_[r]->setText(text);
        readouts_[r]->setToolTip({});
    };
    if (!magnetic_run_ || !run_map_) {
        const QString waiting =
            run_problem_.empty() ? kComputing : QString::fromStdString("not run: " + run_problem_);
        for (Readout r : {kResistance, kSensitivity, kSmallestAngle, kLargestAngle})
            say(r, waiting);
        return;
    }
    SetReadout(kResistance, magnetic_run_->point.resistance_ohm, QStringLiteral("\u03a9"));
    SetReadout(kSmallestAngle, run_map_->smallest, {});
    SetReadout(kLargestAngle, run_map_->largest, {});
    // The slope of the loop's branch the state is on.
    if (design_points_ && !design_points_->empty()) {
        DesignCurve loop;
        loop.points = *design_points_;
        loop.down = design_down_;
        // A loop can have two resistances at one field, so the slope must come from the state's
        // own branch. Both field_ and the points are in kA/m here.
        const std::vector<SensorPoint> branch =
            BranchOf(loop, magnetic_run_->point.branch == magnetics::Branch::kDown);
        const std::optional<double> slope = SensitivityAt(branch, field_);
        if (slope) {
            SetReadout(kSensitivity, *slope, per_ka_m);
        } else {
            // A dash means the curve is there but gives no slope at this field, unlike "no curve",
            // which follows a stop or a failure.
            say(kSensitivity, QStringLiteral("\u2013"));
        }
    } else {
        say(kSensitivity, computing_ ? kComputing : QStringLiteral("no curve"));
    }
}

void Inspector::ShowDesignReadouts() {
    if (design_->model == Model::kMicromagnetic) {
        ShowStateReadouts();
        return;
    }
    const bool physical = design_->model == Model::kPhysical;
    const QString ohm = physical ? QStringLiteral("\u03a9") : QString();
    const QString per_field = PerField(design_->model);
    const QString slope_unit = physical ? ohm + QLatin1Char(' ') + per_field : per_field;
    SetReadout(
        kField, field_, {},
        design_->model == Model::kExact
            ? QStringLiteral("In single precision: %1").arg(ExactText(static_cast<float>(field_)))
            : QString());
    // The slope is looked up at the same rounded field that StartRun gives the exact model.
    const double field = design_->model == Model::kExact ? static_cast<float>(field_) : field_;
    const auto say = [this](Readout r, const QString& text) {
        readouts_[r]->setText(text);
        readouts_[r]->setToolTip({});
    };
    if (design_points_ && !design_points_->empty()) {
        const std::optional<double> slope = SensitivityAt(*design_points_, field);
        if (slope) {
            SetReadout(kSensitivity, *slope, slope_unit);
        } else {
            say(kSensitivity, QStringLiteral("\u2013"));
        }
    } else {
        say(kSensitivity, computing_ ? kComputing : QStringLiteral("no curve"));
    }
    // Resistance and angles depend on the run alone and the sensitivity above on the curve alone,
    // so either part can be filled first.
    if (run_ && run_map_) {
        SetReadout(kResistance, run_->resistance, ohm);
        SetReadout(kSmallestAngle, run_map_->smallest, {});
        SetReadout(kLargestAngle, run_map_->largest, {});
    } else {
        const QString waiting =
            run_problem_.empty() ? kComputing : QString::fromStdString("not run: " + run_problem_);
        for (Readout r : {kResistance, kSmallestAngle, kLargestAngle})
            say(r, waiting);
    }
}

void Inspector::SetAxis(YAxis axis) {
    axis_ = axis;
    {
        // Stops the combo box from reporting a choice that was made in code. Its entries must be
        // in the order of the YAxis values, as the index is cast straight from the enum.
        const QSignalBlocker quiet(axis_choice_);
        axis_choice_->setCurrentIndex(static_cast<int>(axis));
    }
    ShowPlot();
}

void Inspector::ShowPlot() {
    const std::optional<DesignCurve> current = CurrentCurve();
    const std::optional<int> shown_as = current ? PinnedAs(*current) : std::nullopt;
    // Labels are made for all curves at once, in the order pinned first and current last. The
    // pointers refer to pinned_ and the local current, neither of which may change before
    // CurveLabels returns.
    std::vector<const DesignCurve*> labelled;
    for (const PinnedCurve& pinned : pinned_)
        labelled.push_back(&pinned.curve);
    if (current && !shown_as) labelled.push_back(&*current);
    const std::vector<std::string> labels = CurveLabels(labelled);
    const auto points_of = [](const DesignCurve& curve) {
        std::vector<QPointF> points;
        points.reserve(curve.points.size());
        for (const SensorPoint& p : curve.points)
            points.emplace_back(p.field, p.resistance);
        return points;
    };

    const QString kilo = QStringLiteral("kA/m");
    PlotData data;
    data.axis = axis_;
    for (std::size_t n = 0; n < pinned_.size(); ++n) {
        const DesignCurve& pinned = pinned_[n].curve;
        data.pinned.push_back({points_of(pinned), pinned.design.model != Model::kExact,
                               pinned_[n].style, QString::fromStdString(labels[n]),
                               pinned.Loop() ? kilo : QString(), pinned.Loop()});
    }
    if (current) {
        data.curve = points_of(*current);
        data.ohms = current->design.model != Model::kExact;
        data.field_unit = current->Loop() ? kilo : QString();
        data.loop = current->Loop();
        data.partial = current->partial;
        // With two pinned curves and a new one, the current label is labels[2], the last. If the
        // current curve is the second pinned one, nothing was added and its label is labels[1].
        data.label = QString::fromStdString(shown_as ? labels[*shown_as] : labels.back());
        data.current_pinned = shown_as;
        const std::optional<double> r0 = ResistanceAtZero(current->points);
        if (!design_) {
            // table_ can't be null here: without a design, CurrentCurve returns a curve only when
            // there is a table.
            data.delta_r_percent = table_->metrics.delta_r_percent;
            data.marker = CurveRowFromPosition(window_.Position());
        } else if (current->Loop()) {
            data.delta_r_percent = LoopDeltaPercent(*current);
        } else if (r0 && *r0 != 0) {
            // The change from the first to the last point over the resistance at zero: from 10 to
            // 10.5 with 10.2 at zero gives about 4.9 percent. The test of r0 above keeps out a
            // division by zero.
            data.delta_r_percent =
                (current->points.back().resistance - current->points.front().resistance) / *r0 *
                100;
        }
        // The marker uses the field the run was made at, not field_, so the point and its
        // resistance belong together.
        if (design_ && run_) data.marker_at = QPointF(run_->field, run_->resistance);
        if (design_ && magnetic_run_)
            data.marker_at =
                QPointF(magnetic_run_->point.field / 1e3, magnetic_run_->point.resistance_ohm);
    } else if (design_ && !computing_) {
        // Reached only when the curve was stopped before its first point, failed or came back
        // without points; while it is computing, no reason is given.
        data.missing = QString::fromStdString("No curve: it " + curve_problem_ + ".");
    }
    plot_->SetData(std::move(data));
    EnableCurveButtons(current.has_value(), shown_as.has_value());
}

void Inspector::EnableCurveButtons(bool current, bool pinned) {
    // A curve can be pinned once, and only while there is room. The tooltip below changes with the
    // room alone, not with the curve being pinned already.
    pin_->setEnabled(current && !pinned && pinned_.size() < kMaxPinned);
    pin_->setToolTip(pinned_.size() < kMaxPinned
                         ? QStringLiteral("Keep the curve shown now, to compare with the designs "
                                          "that follow")
                         : QStringLiteral("%1 curves are pinned, the most there can be: remove "
                                          "one first")
                               .arg(kMaxPinned));
    remove_->setEnabled(!pinned_.empty());
    clear_->setEnabled(!pinned_.empty());
    export_curve_->setEnabled(current || !pinned_.empty());
}

// ------------------------------------------------------------ pinned curves

std::optional<int> Inspector::PinnedAs(const DesignCurve& curve) const {
    for (std::size_t n = 0; n < pinned_.size(); ++n) {
        // Resistances are not compared: the same design gives the same curve. The partial flag and
        // the number of points tell a curve stopped after 12 fields from one stopped after 20 or a
        // complete one.
        if (pinned_[n].curve.window == curve.window && pinned_[n].curve.design == curve.design &&
            pinned_[n].curve.partial == curve.partial &&
            pinned_[n].curve.points.size() == curve.points.size())
            return static_cast<int>(n);
    }
    return std::nullopt;
}

// Returns false and changes nothing when there is no curve, no room, or the curve is pinned
// already.
bool Inspector::Pin() {
    std::optional<DesignCurve> current = CurrentCurve();
    if (!current || pinned_.size() >= kMaxPinned || PinnedAs(*current)) return false;
    int style = 0;
    // Takes the lowest style not in use: with 0 and 2 taken, the new curve gets 1. Styles belong
    // to curves and not to places in the list, so the others keep theirs when one is removed.
    while (std::any_of(pinned_.begin(), pinned_.end(),
                       [style](const PinnedCurve& p) { return p.style == style; }))
        ++style;
    pinned_.push_back({std::move(*current), style});
    ShowPlot();
    return true;
}

void Inspector::RemovePinned(int index) {
    // An index outside the list is ignored, including -1, the usual index for no selection.
    if (index < 0 || index >= static_cast<int>(pinned_.size())) return;
    pinned_.erase(pinned_.begin() + index);
    ShowPlot();
}

void Inspector::ClearPinned() {
    // The current curve isn't touched, so it can be pinned again after the redraw.
    pinned_.clear();
    ShowPlot();
}

}  // namespace velmorin

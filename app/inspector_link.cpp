#include "app/inspector_link.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QShortcut>

#include "app/main_window.h"
#include "exact/analysis.h"
#include "exact/design.h"
#include "export/output_file.h"
#include "export/picture_file.h"
#include "export/table_text.h"
#include "inspector/compared_curves.h"
#include "inspector/placement.h"
#include "support/number_text.h"
#include "views/transfer_plot.h"

namespace velmorin {

// The link's Qt side: the context of its connections and queued calls (they
// go with it), and the watch on the window's close.
class InspectorLink::Context final : public QObject {
  public:
    explicit Context(InspectorLink& link) : link_(link) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            link_.KeepPlace();
            if (link_.inspector_ != nullptr) link_.inspector_->close();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    InspectorLink& link_;
};

namespace {

const FileFormat kPng{"PNG image", "png"};
const FileFormat kSvg{"SVG image", "svg"};
const FileFormat kCsv{"CSV table", "csv"};
constexpr const char* kPlaceKey = "Window/place";

QSettings Settings() {
    return QSettings(QStringLiteral("velmorin"), QStringLiteral("velmorin"));
}

}  // namespace

InspectorLink* InspectorLink::Attach(TForm1& form) {
    return new InspectorLink(form);
}

InspectorLink::InspectorLink(TForm1& form)
    : TComponent(&form),
      form_(form),
      window_(form.Widget()),
      image_(form.xmg),
      scroll_bar_(form.ScrollBar1),
      table_(form.StringGrid1),
      box_(form.Edit1),
      context_(std::make_unique<Context>(*this)) {
    // After the window's run: the Inspector shows the run, whether or not it
    // went through.
    follow_ = scroll_bar_->AddChangeListener([this](platform::TObject*) { Follow(); });

    for (QWidget* widget : {image_->Widget(), table_->Widget(), box_->Widget()}) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(widget, &QWidget::customContextMenuRequested, context_.get(),
                         [this, widget](const QPoint& at) {
                             const auto* area = qobject_cast<QAbstractScrollArea*>(widget);
                             const QPoint global = area != nullptr
                                                       ? area->viewport()->mapToGlobal(at)
                                                       : widget->mapToGlobal(at);
                             if (std::unique_ptr<QMenu> menu = ContextMenu(widget))
                                 menu->exec(global);
                         });
    }

    shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), window_);
    QObject::connect(shortcut_, &QShortcut::activated, context_.get(), [this] { OpenInspector(); });
    window_->installEventFilter(context_.get());
    RestorePlace();

    // The curve table, computed once; its result is dropped when the link
    // goes first.
    curve_thread_ = std::make_unique<TaskThread>();
    curve_thread_->Start([this](std::stop_token stop, const TaskThread::Post& post) {
        auto table = std::make_shared<CurveTable>(ComputeCurveTable(stop));
        if (stop.stop_requested()) return;
        post([this, table] { CurveArrived(std::move(*table)); });
    });
}

InspectorLink::~InspectorLink() {
    curve_thread_.reset();
    inspector_.reset();
    delete shortcut_;
    window_->removeEventFilter(context_.get());
    for (QWidget* widget : {image_->Widget(), table_->Widget(), box_->Widget()})
        widget->setContextMenuPolicy(Qt::DefaultContextMenu);
    scroll_bar_->RemoveChangeListener(follow_);
}

Inspector* InspectorLink::InspectorWindow() const {
    return inspector_.get();
}

void InspectorLink::OpenInspector() {
    if (inspector_ == nullptr) {
        inspector_ = std::make_unique<Inspector>(*this, window_);
        if (curve_ != nullptr) inspector_->SetCurve(curve_.get());
    }
    inspector_->Follow();
    inspector_->setWindowState(inspector_->windowState() & ~Qt::WindowMinimized);
    inspector_->show();
    inspector_->raise();
    inspector_->activateWindow();
}

void InspectorLink::Follow() {
    if (inspector_ != nullptr && inspector_->isVisible()) inspector_->Follow();
}

void InspectorLink::CurveArrived(CurveTable table) {
    curve_ = std::make_unique<CurveTable>(std::move(table));
    if (inspector_ != nullptr) inspector_->SetCurve(curve_.get());
}

int InspectorLink::Position() const {
    return scroll_bar_->Position();
}

void InspectorLink::SetPosition(int position) {
    scroll_bar_->SetPosition(position);
}

const QImage& InspectorLink::Picture() const {
    return image_->Picture();
}

const QRgb* InspectorLink::Colours() const {
    return image_->Bmp[0]->ColorTable();
}

QRect InspectorLink::KeptInSight() const {
    const auto global = [](const QWidget* w) {
        return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    };
    return global(scroll_bar_->Widget()) | global(box_->Widget());
}

PaletteBytes InspectorLink::PaletteInUse() const {
    PaletteBytes palette{};
    const platform::LOGPALETTE* record = image_->GetLogPal(0);
    for (int n = 0; n < 256; ++n) {
        palette[4 * n] = record->palPalEntry[n].peRed;
        palette[4 * n + 1] = record->palPalEntry[n].peGreen;
        palette[4 * n + 2] = record->palPalEntry[n].peBlue;
    }
    return palette;
}

std::string InspectorLink::Write(QWidget* parent, const std::string& what, const std::string& done,
                                 const std::string& path, const std::string& problem) {
    if (problem.empty()) return done + " to '" + path + "'";
    prompts.show_problem(parent, "Could not " + what + ": '" + path + "' " + problem + ".");
    return {};
}

void InspectorLink::RestorePlace() {
    const QVariant kept = Settings().value(kPlaceKey);
    if (!kept.isValid()) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    QPoint place = kept.toPoint();
    if (!area.isEmpty()) {
        // Its title bar on this screen, whatever screen it was on.
        const QSize size = window_->frameGeometry().size();
        place = WithinArea(QRect(place, size), area).topLeft();
    }
    form_.SetPosition(platform::poDesigned);
    window_->move(place);
}

void InspectorLink::KeepPlace() const {
    Settings().setValue(kPlaceKey, window_->frameGeometry().topLeft());
}

void InspectorLink::Quit() {
    window_->close();
}

std::unique_ptr<QMenu> InspectorLink::ContextMenu(QWidget* widget) {
    std::unique_ptr<QMenu> menu;
    if (auto* edit = qobject_cast<QLineEdit*>(widget);
        edit != nullptr && widget == box_->Widget()) {
        menu.reset(edit->createStandardContextMenu());
        menu->addSeparator();
    } else if (widget == image_->Widget() || widget == table_->Widget()) {
        menu = std::make_unique<QMenu>();
    } else {
        return nullptr;
    }
    QWidget* parent = window_;
    menu->addAction(QStringLiteral("Inspector\u2026"), [this] { OpenInspector(); });
    menu->addAction(QStringLiteral("Save picture\u2026"), [this, parent] { SavePicture(parent); });
    menu->addAction(QStringLiteral("Export table\u2026"), [this, parent] { ExportTable(parent); });
    menu->addAction(QStringLiteral("Copy table"), [this] { CopyTable(); });
    QAction* curve = menu->addAction(QStringLiteral("Export curve\u2026"),
                                     [this, parent] { ExportCurve(parent); });
    curve->setEnabled(curve_ != nullptr ||
                      (inspector_ != nullptr && !inspector_->ShownCurves().empty()));
    return menu;
}

std::string InspectorLink::SavePicture(QWidget* parent) {
    const int position = Position();
    const SaveRequest request{
        "Save picture", "velmorin-picture-" + TextFromInt(position) + ".png", {kPng}};
    const std::optional<FileChoice> choice = prompts.choose_file(parent, request);
    if (!choice) return {};
    return Write(
        parent, "save the picture", "Saved the picture", choice->path,
        WritePicture(choice->path, Design{}, MediaFieldFromPosition(position), PaletteInUse())
            .Reason());
}

std::string InspectorLink::ExportTable(QWidget* parent) {
    const int position = Position();
    const SaveRequest request{
        "Export table", "velmorin-table-" + TextFromInt(position) + ".csv", {kCsv}};
    const std::optional<FileChoice> choice = prompts.choose_file(parent, request);
    if (!choice) return {};
    return Write(parent, "export the table", "Exported the table", choice->path,
                 WriteWholeFile(choice->path, TableText(RelaxAt(position), ',')).Reason());
}

std::string InspectorLink::CopyTable() {
    TableTexts shown;
    for (int row = 0; row < kTableRows; ++row) {
        for (int col = 0; col < kTableCols; ++col)
            shown.cell[row][col] = table_->Cells(col, row);
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(TableText(shown, '\t')));
    return "Copied the table";
}

std::string InspectorLink::ExportCurve(QWidget* parent) {
    // The window's curve alone is the command line's sweep; anything else
    // the Inspector shows goes with it.
    const bool window_only = inspector_ == nullptr || inspector_->ShowsOnlyTheWindowsCurve();
    if (window_only ? curve_ == nullptr : inspector_->ShownCurves().empty()) return {};
    const SaveRequest request{"Export curve", "velmorin-curve.csv", {kCsv, kPng, kSvg}};
    const std::optional<FileChoice> choice = prompts.choose_file(parent, request);
    if (!choice) return {};
    const FileFormat& format = request.formats[FormatOf(*choice, request)];
    std::string bytes;
    if (&format == &request.formats[0]) {
        if (window_only) {
            bytes = SweepText(*curve_);
        } else {
            const std::vector<DesignCurve> curves = inspector_->ShownCurves();
            std::vector<const DesignCurve*> listed;
            for (const DesignCurve& curve : curves)
                listed.push_back(&curve);
            bytes = ComparedCurvesCsv(listed);
        }
    } else {
        PlotData plot;
        if (inspector_ != nullptr) {
            plot = inspector_->Plot()->Data();
        } else {
            plot = PlotDataOf(*curve_);
            plot.marker = CurveRowFromPosition(Position());
        }
        const QByteArray image =
            format.suffix == kPng.suffix ? TransferPlotPng(plot) : TransferPlotSvg(plot);
        bytes.assign(image.constData(), static_cast<std::size_t>(image.size()));
    }
    return Write(parent, "export the curve", "Exported the curve", choice->path,
                 WriteWholeFile(choice->path, bytes).Reason());
}

}  // namespace velmorin

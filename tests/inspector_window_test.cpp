// The Inspector beside the Velmorin window, offscreen, driven through the real
// widgets of both; its exports against velmorin-cli's files.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/inspector_link.h"
#include "app/main_window.h"
#include "design/curve_table.h"
#include "design/design_file.h"
#include "design/sensor_run.h"
#include "exact/analysis.h"
#include "exact/builtin_palette.h"
#include "exact/picture.h"
#include "inspector/bridge_page.h"
#include "inspector/compared_curves.h"
#include "inspector/design_panel.h"
#include "inspector/field_entry.h"
#include "inspector/inspector_window.h"
#include "support/number_text.h"
#include "tests/child_process.h"
#include "tests/qt_environment.h"
#include "tests/scratch_dir.h"
#include "tests/scroll_bar_parts.h"
#include "views/plot_axes.h"
#include "views/plot_layout.h"
#include "views/study_view.h"

namespace {

namespace fs = std::filesystem;
using velmorin::DesignKey;
using velmorin::DesignPanel;
using velmorin::FileChoice;
using velmorin::Inspector;
using velmorin::InspectorLink;
using velmorin::Model;
using velmorin::SaveRequest;
using velmorin::SensorDesign;

// Longer than the curve takes under the sanitizers.
constexpr int kCurveWaitMs = 60000;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

velmorin_test::ChildResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORIN_CLI);
    velmorin_test::ChildOptions options;
    options.set_environment.push_back("LC_ALL=C.UTF-8");
    velmorin_test::ChildResult r = velmorin_test::RunChild(args, options);
    EXPECT_EQ(r.start_error, "");
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

std::string Text(long double value) {
    return velmorin::TextFromFloat(value, velmorin::DecimalSeparatorFromLocale());
}

// Six significant digits, as a readout shows a value.
std::string Six(long double value) {
    return velmorin::SignificantNumber(static_cast<double>(value), 6,
                                       velmorin::DecimalSeparatorFromLocale())
        .toStdString();
}

// What a readout shows, and its exact value with its unit: the first line
// of its tooltip.
std::string Shown(const Inspector& inspector, Inspector::Readout r) {
    return inspector.ReadoutLabel(r)->text().toStdString();
}
std::string Exact(const Inspector& inspector, Inspector::Readout r) {
    return inspector.ReadoutLabel(r)->toolTip().section(QLatin1Char('\n'), 0, 0).toStdString();
}

// A palette whose 256 colours all differ, unlike the shipped one's.
std::string DistinctPalette() {
    std::string bytes;
    for (int n = 0; n < 256; ++n) {
        bytes +=
            {static_cast<char>(n), static_cast<char>(255 - n), static_cast<char>(n * 7 % 256), 0};
    }
    return bytes;
}

// The window in a working directory of its own (with a palette file, or
// none), its Inspector link, and the link's prompts answered by the test:
// every save dialog gets `chosen` (or is cancelled when it is empty), every
// problem is kept. Settings go to the scratch folder.
class Inspected : public ::testing::Test {
  protected:
    void SetUp() override { Open(ReadFile(VELMORIN_PALETTE)); }
    void TearDown() override {
        delete form;
        fs::current_path(previous_);
    }

    void Open(const std::optional<std::string>& palette) {
        previous_ = fs::current_path();
        fs::current_path(scratch_.path());
        if (palette) scratch_.File(kPaletteFileName, *palette);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(scratch_.Path("config").string()));
        form = platform::CreateForm<TForm1>(nullptr);
        form->Show();
        link = InspectorLink::Attach(*form);
        link->prompts.choose_file =
            [this](QWidget*, const SaveRequest& request) -> std::optional<FileChoice> {
            requests.push_back(request);
            if (chosen.empty()) return std::nullopt;
            return FileChoice{chosen, chosen_format};
        };
        link->prompts.show_problem = [this](QWidget*, const std::string& message) {
            problems.push_back(message);
        };
        link->prompts.choose_open_file = [this](QWidget*, const velmorin::OpenRequest&) {
            return opened.empty() ? std::nullopt : std::optional(opened);
        };
        platform::Application->ProcessMessages();
    }

    // The Inspector, open, once the curve is there.
    Inspector& Opened() {
        link->OpenInspector();
        EXPECT_TRUE(QTest::qWaitFor([this] { return link->Curve() != nullptr; }, kCurveWaitMs))
            << "no curve";
        return *link->InspectorWindow();
    }

    QScrollBar* Bar() const { return static_cast<QScrollBar*>(form->ScrollBar1->Widget()); }

    QRect BarPart(QStyle::SubControl part) const {
        return velmorin::testing::ScrollBarPart(Bar(), part);
    }

    // The Inspector shows the window's run at its position: the marker, the
    // field entry and the readouts, the readouts against the run itself.
    void ExpectFollowing(Inspector& inspector) const {
        const int position = form->ScrollBar1->Position();
        EXPECT_EQ(inspector.Plot()->Data().marker, velmorin::kMaxPosition - position);
        EXPECT_DOUBLE_EQ(inspector.FieldEntry()->value(), (100 - position) / 100.0);
        const velmorin::Relaxed run = velmorin::RelaxAt(position);
        const float* cells = run.grid.block.get();
        // The field as entered, its single-precision value in the tooltip.
        EXPECT_EQ(Exact(inspector, Inspector::kField),
                  Text(velmorin::DecimalFieldFromPosition(position)))
            << position;
        EXPECT_EQ(Shown(inspector, Inspector::kField),
                  Six(velmorin::DecimalFieldFromPosition(position)));
        EXPECT_TRUE(inspector.ReadoutLabel(Inspector::kField)
                        ->toolTip()
                        .endsWith(QString::fromStdString(Text(run.field))))
            << position;
        // Each value to six digits, exactly in its tooltip: the window's own.
        EXPECT_EQ(Exact(inspector, Inspector::kResistance), form->Edit1->Text()) << position;
        EXPECT_EQ(Shown(inspector, Inspector::kResistance), Six(run.resistance)) << position;
        const float smallest = *std::min_element(cells, cells + 512);
        const float largest = *std::max_element(cells, cells + 512);
        EXPECT_EQ(Exact(inspector, Inspector::kSmallestAngle), Text(smallest));
        EXPECT_EQ(Exact(inspector, Inspector::kLargestAngle), Text(largest));
        EXPECT_EQ(Shown(inspector, Inspector::kLargestAngle), Six(largest));
    }

    // The Inspector at a size whose picture tab has room for the window's
    // picture at least once: it opens at its least width beside a window in
    // the middle of the screen, where the picture is scaled down.
    static void Widen(Inspector& inspector) {
        inspector.resize(1500, 880);
        platform::Application->ProcessMessages();
    }

    // The Inspector's picture is the window's, every pixel a square of the
    // largest whole factor that fits, with the picture's legend.
    void ExpectWindowsPicture(const Inspector& inspector) const {
        const QImage& window = form->xmg->Picture();
        const velmorin::DesignPicture& picture = *inspector.PictureView();
        const int k = picture.Factor();
        ASSERT_GE(k, 1) << "the picture does not fit once in " << picture.width() << " x "
                        << picture.height();
        EXPECT_EQ(k, velmorin::WholeFactor(window.size(), picture.size()));
        const QRect area = picture.PictureArea();
        ASSERT_EQ(area.size(), window.size() * k);
        const QImage& shown = picture.Shown();
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                ASSERT_EQ(shown.pixel(area.left() + x, area.top() + y), window.pixel(x / k, y / k))
                    << x << "," << y << " at " << k << " times";
            }
        }
        EXPECT_FALSE(inspector.LegendBox()->isHidden());
        EXPECT_TRUE(inspector.CurrentBox()->isHidden());
    }

    // Writes through an export with the test's answer to its dialog.
    void Export(const std::function<void()>& action, const fs::path& path, std::size_t format = 0) {
        chosen = path.string();
        chosen_format = format;
        action();
    }

    velmorin_test::ScratchDir scratch_;
    TForm1* form = nullptr;
    InspectorLink* link = nullptr;
    std::string chosen;
    std::size_t chosen_format = 0;
    std::string opened;  // the answer to every open dialog; empty: cancelled
    std::vector<SaveRequest> requests;
    std::vector<std::string> problems;

  private:
    fs::path previous_;
};

TEST_F(Inspected, CtrlIOpensItAsAWindowOfItsOwnShowingTheWindowsRun) {
    EXPECT_EQ(link->InspectorWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    QTest::keyClick(form->Widget(), Qt::Key_I, Qt::ControlModifier);
    Inspector* inspector = link->InspectorWindow();
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_TRUE(inspector->isWindow());
    EXPECT_EQ(inspector->parentWidget(), nullptr);
    EXPECT_EQ(inspector->windowTitle(), "Velmorin Inspector");
    ASSERT_TRUE(QTest::qWaitFor([this] { return link->Curve() != nullptr; }, kCurveWaitMs));
    ExpectFollowing(*inspector);
    Widen(*inspector);
    ExpectWindowsPicture(*inspector);
}

// The curve's runs take far longer than opening the Inspector: until the
// curve is handed over (only when events are handled), it says so.
TEST_F(Inspected, SaysSoUntilTheCurveArrivesThenShowsIt) {
    delete link;  // the window goes on as it was without one
    form->ScrollBar1->SetPosition(90);
    EXPECT_EQ(form->Edit1->Text(), velmorin::RunAnalysis(90).resistance_text);

    link = InspectorLink::Attach(*form);
    link->OpenInspector();
    Inspector& inspector = *link->InspectorWindow();
    EXPECT_EQ(Exact(inspector, Inspector::kField), Text(velmorin::DecimalFieldFromPosition(90)));
    // Only the figure that needs the curve waits for it.
    EXPECT_EQ(inspector.ReadoutLabel(Inspector::kSensitivity)->text(), "computing…");
    EXPECT_EQ(Exact(inspector, Inspector::kResistance), form->Edit1->Text());
    EXPECT_TRUE(inspector.Plot()->Data().curve.empty());
    EXPECT_FALSE(link->ContextMenu(form->xmg->Widget())->actions().back()->isEnabled())
        << "Export curve is offered without a curve";

    ASSERT_TRUE(QTest::qWaitFor([this] { return link->Curve() != nullptr; }, kCurveWaitMs));
    EXPECT_EQ(inspector.Plot()->Data().curve.size(), 101u);
    EXPECT_TRUE(link->ContextMenu(form->xmg->Widget())->actions().back()->isEnabled());
    ExpectFollowing(inspector);
}

TEST_F(Inspected, FollowsTheScrollBarsKeys) {
    Inspector& inspector = Opened();
    Widen(inspector);
    form->ScrollBar1->SetFocus();
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Home, Qt::Key_Down, Qt::Key_End}) {
        QTest::keyClick(Bar(), key);
        platform::Application->ProcessMessages();
        ExpectFollowing(inspector);
        ExpectWindowsPicture(inspector);
    }
    EXPECT_EQ(form->ScrollBar1->Position(), 100);
}

TEST_F(Inspected, FollowsADragAtEveryPositionPassed) {
    Inspector& inspector = Opened();
    Widen(inspector);
    std::vector<int> marked;
    QPoint at = BarPart(QStyle::SC_ScrollBarSlider).center();
    const QRect groove = BarPart(QStyle::SC_ScrollBarGroove);
    QTest::mousePress(Bar(), Qt::LeftButton, {}, at);
    while (at.y() > groove.top() - 20) {
        at.ry() -= 3;
        QTest::mouseMove(Bar(), at);
        const int position = form->ScrollBar1->Position();
        ASSERT_EQ(inspector.Plot()->Data().marker, velmorin::kMaxPosition - position);
        if (marked.empty() || marked.back() != position) marked.push_back(position);
    }
    QTest::mouseRelease(Bar(), Qt::LeftButton, {}, at);
    platform::Application->ProcessMessages();
    EXPECT_GE(marked.size(), 5u);
    EXPECT_EQ(form->ScrollBar1->Position(), 0);
    ExpectFollowing(inspector);
    ExpectWindowsPicture(inspector);
}

TEST_F(Inspected, TheFieldEntryAndTheScrollBarDriveEachOther) {
    Inspector& inspector = Opened();
    QDoubleSpinBox* entry = inspector.FieldEntry();
    entry->setFocus();
    entry->selectAll();
    QTest::keyClicks(entry, "0.37");
    EXPECT_EQ(form->ScrollBar1->Position(), 100) << "moved before the value was entered";
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(form->ScrollBar1->Position(), 63);
    EXPECT_EQ(form->Edit1->Text(), velmorin::RunAnalysis(63).resistance_text);
    ExpectFollowing(inspector);

    QTest::keyClick(entry, Qt::Key_Up);
    EXPECT_EQ(form->ScrollBar1->Position(), 62);

    form->ScrollBar1->SetPosition(20);
    EXPECT_EQ(entry->text(), "0.80");
    ExpectFollowing(inspector);
}

// dR/dH at a position: the central difference over the neighbouring runs,
// one-sided at the ends.
struct SlopeCase {
    int position;
    int higher_field;  // the positions of the difference
    int lower_field;
};

class InspectedSlope : public Inspected, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(InspectedSlope, IsTheDifferenceOfTheNeighbouringRuns) {
    Inspector& inspector = Opened();
    const auto [position, high, low] = GetParam();
    form->ScrollBar1->SetPosition(position);
    const velmorin::Relaxed a = velmorin::RelaxAt(high);
    const velmorin::Relaxed b = velmorin::RelaxAt(low);
    const double slope = (a.resistance - b.resistance) / (static_cast<double>(a.field) - b.field);
    EXPECT_EQ(Exact(inspector, Inspector::kSensitivity), Text(slope) + " per unit field");
    EXPECT_EQ(Shown(inspector, Inspector::kSensitivity), Six(slope) + " per unit field");
    EXPECT_LT(slope, 0) << "more field, less resistance";
}

INSTANTIATE_TEST_SUITE_P(Positions, InspectedSlope,
                         ::testing::Values(SlopeCase{50, 49, 51}, SlopeCase{100, 99, 100},
                                           SlopeCase{0, 0, 1}));

class InspectedInOwnPalette : public Inspected {
  protected:
    void SetUp() override { Open(DistinctPalette()); }
};

// The ramp shows the palette's square colours from index 50 (angle 0) to 200
// (angle 1) in order, and the level marks the contour colours 100 + 30 k.
TEST_F(InspectedInOwnPalette, TheLegendsColoursComeFromThePaletteInUse) {
    Inspector& inspector = Opened();
    const std::string palette = DistinctPalette();
    const auto colour = [&palette](int index) {
        return qRgb(static_cast<unsigned char>(palette[4 * index]),
                    static_cast<unsigned char>(palette[4 * index + 1]),
                    static_cast<unsigned char>(palette[4 * index + 2]));
    };
    velmorin::PaletteLegend& legend = *inspector.Legend();
    const QImage drawn = legend.grab().toImage();
    const QRect ramp = legend.Ramp();
    const int y = ramp.center().y();
    std::vector<int> indices;
    for (int x = ramp.left(); x <= ramp.right(); ++x) {
        bool level = false;
        for (int k = 1; k < velmorin::kContourLevels; ++k)
            level |= std::abs(x - legend.LevelColumn(k)) <= 1;
        if (level) continue;
        int index = 0;
        while (index < 256 && colour(index) != drawn.pixel(x, y))
            ++index;
        ASSERT_LT(index, 256) << "column " << x << " is no colour of the palette";
        indices.push_back(index);
    }
    EXPECT_EQ(indices.front(), 50);
    EXPECT_EQ(indices.back(), 200);
    EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
    for (int k = 1; k < velmorin::kContourLevels; ++k) {
        EXPECT_EQ(drawn.pixel(legend.LevelColumn(k), ramp.top() - 4), colour(100 + 30 * k)) << k;
        EXPECT_EQ(drawn.pixel(legend.LevelColumn(k), ramp.center().y()), colour(100 + 30 * k)) << k;
    }
    EXPECT_EQ(drawn.pixel(ramp.left() - 6, y), colour(0)) << "the picture's background";
    Widen(inspector);
    ExpectWindowsPicture(inspector);
}

// The exports as plain functions (calls through member pointers confuse
// GCC 12's uninitialised-use analysis under the sanitizers).
constexpr void (*kSavePicture)(InspectorLink&) = [](InspectorLink& link) {
    link.SavePicture(nullptr);
};
constexpr void (*kExportTable)(InspectorLink&) = [](InspectorLink& link) {
    link.ExportTable(nullptr);
};
constexpr void (*kExportCurve)(InspectorLink&) = [](InspectorLink& link) {
    link.ExportCurve(nullptr);
};

// Each export against the file velmorin-cli writes for the same position
// and palette.
struct ExportCase {
    const char* name;
    bool palette_file;  // the shipped palette in the working directory, else none
    void (*action)(InspectorLink&);
    std::vector<std::string> cli;  // the command; "OUT" is the output file, "PAL" the palette
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

class InspectedExport : public Inspected, public ::testing::WithParamInterface<ExportCase> {
  protected:
    void SetUp() override {
        Open(GetParam().palette_file ? std::optional(ReadFile(VELMORIN_PALETTE)) : std::nullopt);
    }
};

TEST_P(InspectedExport, IsByteForByteWhatTheCommandLineWrites) {
    Opened();
    form->ScrollBar1->SetPosition(37);
    const fs::path exported = scratch_.Path("exported");
    Export([&] { GetParam().action(*link); }, exported);
    ASSERT_TRUE(problems.empty()) << problems.front();

    std::vector<std::string> args;
    const fs::path expected = scratch_.Path("expected");
    for (const std::string& word : GetParam().cli)
        args.push_back(word == "OUT" ? expected.string() : word == "PAL" ? VELMORIN_PALETTE : word);
    const velmorin_test::ChildResult r = RunCli(args);
    const std::string bytes = fs::exists(expected) ? ReadFile(expected) : r.out;
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(ReadFile(exported) == bytes) << "the exported file differs";
}

INSTANTIATE_TEST_SUITE_P(
    Exports, InspectedExport,
    ::testing::Values(ExportCase{"PictureInThePalettesFile",
                                 true,
                                 kSavePicture,
                                 {"picture", "--position", "37", "--palette", "PAL", "--output",
                                  "OUT"}},
                      ExportCase{"PictureInTheBuiltInPalette",
                                 false,
                                 kSavePicture,
                                 {"picture", "--position", "37", "--output", "OUT"}},
                      ExportCase{"Table", true, kExportTable, {"table", "--position", "37"}},
                      ExportCase{"Curve", true, kExportCurve, {"sweep"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Inspected, CopiesTheTableAsTheCommandLinesAnalysisPrintsIt) {
    form->ScrollBar1->SetPosition(12);
    link->CopyTable();
    const std::string analysis = RunCli({"analyze", "--position", "12"}).out;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              analysis.substr(analysis.find('\n') + 1));
}

TEST_F(Inspected, ExportsThePlotAsPngOrSvgByNameOrByTheChosenFormat) {
    Opened();
    Export([&] { link->ExportCurve(nullptr); }, scratch_.Path("plot.PNG"));
    const QImage png(QString::fromStdString(scratch_.Path("plot.PNG").string()), "PNG");
    EXPECT_EQ(png.size(), QSize(960, 600));

    Export([&] { link->ExportCurve(nullptr); }, scratch_.Path("plot"), 2);  // "SVG image"
    ASSERT_EQ(requests.back().formats.at(2).suffix, "svg");
    QSvgRenderer svg(QString::fromStdString(scratch_.Path("plot").string()));
    EXPECT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 960, 600));
    EXPECT_TRUE(problems.empty());
}

TEST_F(Inspected, AFailedWriteIsOneMessageAndACancelWritesNothing) {
    Opened();
    const fs::path folder = scratch_.Path("a folder");
    fs::create_directory(folder);
    Export([&] { link->SavePicture(nullptr); }, folder);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "Could not save the picture: '" + folder.string() +
                               "' is a directory, not a regular file.");
    EXPECT_TRUE(fs::is_empty(folder));

    const auto before = std::distance(fs::directory_iterator(scratch_.path()), {});
    for (auto action : {kSavePicture, kExportTable, kExportCurve}) {
        Export([&] { action(*link); }, "");
    }
    EXPECT_EQ(requests.size(), 4u);
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), {}), before);
}

TEST_F(Inspected, PictureTableAndBoxOfferTheEntriesTheBoxKeepsItsOwn) {
    const std::vector<QString> ours = {"Inspector\u2026", "Save picture\u2026",
                                       "Export table\u2026", "Copy table", "Export curve\u2026"};
    for (QWidget* widget :
         {form->xmg->Widget(), form->StringGrid1->Widget(), form->Edit1->Widget()}) {
        const std::unique_ptr<QMenu> menu = link->ContextMenu(widget);
        ASSERT_NE(menu, nullptr);
        std::vector<QString> texts;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) texts.push_back(action->text());
        }
        ASSERT_GE(texts.size(), ours.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), texts.end() - ours.size()));
        EXPECT_EQ(texts.size() > ours.size(), widget == form->Edit1->Widget());
    }
    EXPECT_EQ(link->ContextMenu(form->Label1->Widget()), nullptr);
}

TEST_F(Inspected, ARightClickOnThePictureOpensTheMenuWhoseFirstEntryOpensTheInspector) {
    bool chose = false;
    QTimer::singleShot(0, [&chose] {
        QWidget* popup = QApplication::activePopupWidget();
        auto* menu = qobject_cast<QMenu*>(popup);
        if (menu == nullptr) return;
        chose = true;
        menu->actions().front()->trigger();
        menu->close();
    });
    QWidget* picture = form->xmg->Widget();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                            picture->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(picture, &click);
    EXPECT_TRUE(chose) << "no menu";
    ASSERT_NE(link->InspectorWindow(), nullptr);
    EXPECT_TRUE(link->InspectorWindow()->isVisible());
}

TEST_F(Inspected, ClosingItLeavesTheWindowClosingTheWindowClosesIt) {
    Inspector& inspector = Opened();
    inspector.close();
    EXPECT_FALSE(inspector.isVisible());
    EXPECT_TRUE(form->Widget()->isVisible());
    form->ScrollBar1->SetPosition(80);
    EXPECT_EQ(form->Edit1->Text(), velmorin::RunAnalysis(80).resistance_text);

    link->OpenInspector();
    ExpectFollowing(inspector);
    form->Close();
    EXPECT_FALSE(inspector.isVisible());
}

TEST_F(Inspected, RemembersWhereItWasAndItsSize) {
    Inspector& inspector = Opened();
    inspector.setGeometry(60, 70, 1100, 700);
    platform::Application->ProcessMessages();
    const QRect placed = inspector.geometry();
    EXPECT_EQ(placed.topLeft(), QPoint(60, 70));
    inspector.close();
    delete form;  // and its link with it

    form = platform::CreateForm<TForm1>(nullptr);
    link = InspectorLink::Attach(*form);
    link->OpenInspector();
    EXPECT_EQ(link->InspectorWindow()->geometry(), placed);
}

// ---------------------------------------------------------------- sizes

// Paints the widget at a size, also below the least it asks for, as where a
// window manager ignores that (grab() paints it and all it holds); returns
// what was painted.
QImage PaintedAt(QWidget& widget, QSize size) {
    if (widget.layout() != nullptr) widget.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    widget.setMinimumSize(0, 0);
    widget.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget.resize(size);
    platform::Application->ProcessMessages();
    EXPECT_EQ(widget.size(), size);
    const QImage painted = widget.grab().toImage();
    EXPECT_EQ(painted.size(), size.isEmpty() ? QSize(0, 0) : size);  // nothing to paint
    return painted;
}

// The sizes each painter is held to: nothing, one and two pixels, and the
// least it asks for.
std::vector<QSize> SizesOf(const QWidget& widget) {
    std::vector<QSize> sizes = {{0, 0}, {1, 1}, {2, 2}, {0, 5}, {5, 0}};
    if (widget.minimumSizeHint().isValid()) sizes.push_back(widget.minimumSizeHint());
    return sizes;
}

std::array<QRgb, 256> ShippedColours() {
    const velmorin::PaletteBytes& bytes = velmorin::BuiltinPalette();
    std::array<QRgb, 256> colours{};
    for (int n = 0; n < 256; ++n)
        colours[n] = qRgb(bytes[4 * n], bytes[4 * n + 1], bytes[4 * n + 2]);
    return colours;
}

// A curve of 101 points, rising, or flat (where the plot pads its range).
std::vector<QPointF> Curve(bool flat) {
    std::vector<QPointF> curve;
    for (int k = 0; k <= 100; ++k)
        curve.emplace_back(k / 100.0, flat ? 2.0 : 2.0 + 1e-4 * k * k);
    return curve;
}

struct Painter {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

void PrintTo(const Painter& c, std::ostream* os) {
    *os << c.name;
}

class PainterSizes : public ::testing::TestWithParam<Painter> {};

TEST_P(PainterSizes, PaintAtNothingAtOneOrTwoPixelsAndAtTheLeastTheyAskFor) {
    const std::unique_ptr<QWidget> widget = GetParam().make();
    for (const QSize size : SizesOf(*widget)) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        PaintedAt(*widget, size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, PainterSizes,
    ::testing::Values(
        Painter{"Legend",
                [] {
                    auto legend = std::make_unique<velmorin::PaletteLegend>();
                    legend->SetColours(ShippedColours().data());
                    return std::unique_ptr<QWidget>(std::move(legend));
                }},
        Painter{"PlotComputing", [] { return std::make_unique<velmorin::TransferPlot>(); }},
        Painter{"PlotWithMarker",
                [] {
                    auto plot = std::make_unique<velmorin::TransferPlot>();
                    plot->SetCurve(Curve(false), 0.5);
                    plot->SetMarker(37);
                    return std::unique_ptr<QWidget>(std::move(plot));
                }},
        Painter{"PlotOfAFlatCurve",
                [] {
                    auto plot = std::make_unique<velmorin::TransferPlot>();
                    plot->SetCurve(Curve(true), 0);
                    plot->SetMarker(100);
                    return std::unique_ptr<QWidget>(std::move(plot));
                }},
        Painter{"PictureNone", [] { return std::make_unique<velmorin::DesignPicture>(); }},
        Painter{"Picture",
                [] {
                    auto picture = std::make_unique<velmorin::DesignPicture>();
                    QImage image(400, 400, QImage::Format_RGB32);
                    image.fill(Qt::darkBlue);
                    picture->ShowPicture(image);
                    return std::unique_ptr<QWidget>(std::move(picture));
                }},
        Painter{"StudyViewWithoutAStudy", [] { return std::make_unique<velmorin::StudyView>(); }},
        Painter{"AngleMapWithStripesAndCurrent",
                [] {
                    auto picture = std::make_unique<velmorin::DesignPicture>();
                    SensorDesign design;
                    design.model = Model::kPhysical;
                    design.physical.stripes = true;
                    design.physical.track_width_um = 1;
                    design.physical.stripe_height_um = 0.5;
                    design.physical.cell_um = 0.1;
                    design.physical.stripe_pitch_um = 0.5;
                    picture->ShowRun(design, velmorin::RunSensor(design, 0.5));
                    picture->SetCurrentShown(true);
                    return std::unique_ptr<QWidget>(std::move(picture));
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every width the legend can get, a ramp of one pixel and of none among
// them: the one-pixel ramp showed the colour of 0 / 0, which was no colour.
TEST(LegendWidths, EveryWidthPaintsAndTheRampShowsPaletteColours) {
    velmorin::PaletteLegend legend;
    const std::array<QRgb, 256> colours = ShippedColours();
    legend.SetColours(colours.data());
    bool one_pixel = false;
    for (int width = 0; width <= 420; ++width) {
        const QImage painted = PaintedAt(legend, {width, 110});
        const QRect ramp = legend.Ramp();
        one_pixel |= ramp.width() == 1;
        if (ramp.width() < 1 || ramp.right() >= width) continue;
        const QRgb left = painted.pixel(ramp.left(), ramp.bottom());
        ASSERT_NE(std::find(colours.begin(), colours.end(), left), colours.end()) << width;
    }
    EXPECT_TRUE(one_pixel);
}

// The windows themselves, everything in them included, at the same sizes,
// and at the Inspector's width whose legend's ramp is one pixel wide; they
// follow the run as before once they are large again.
TEST_F(Inspected, BothWindowsPaintAtAnySizeAndGoOn) {
    Inspector& inspector = Opened();
    std::vector<QSize> sizes = SizesOf(inspector);
    for (int width = 330; width <= 340; ++width)
        sizes.emplace_back(width, inspector.minimumSizeHint().height());
    for (const QSize size : sizes) {
        SCOPED_TRACE("Inspector " + std::to_string(size.width()) + " x " +
                     std::to_string(size.height()));
        PaintedAt(inspector, size);
    }
    QWidget& window = *form->Widget();
    const QSize window_usual = window.size();
    for (const QSize size : SizesOf(window)) {
        SCOPED_TRACE("window " + std::to_string(size.width()) + " x " +
                     std::to_string(size.height()));
        PaintedAt(window, size);
    }
    window.resize(window_usual);
    Widen(inspector);
    form->ScrollBar1->SetPosition(40);
    ExpectFollowing(inspector);
    ExpectWindowsPicture(inspector);
}

// The screen is 1920 x 1080 and the window opens centred on it: too little
// room at either side for the Inspector's least width, so the window moves
// to the screen's left edge, unchanged, and the Inspector opens beside it,
// covering nothing of it, both wholly on the screen.
TEST_F(Inspected, FirstOpensBesideTheWindowMovingTheWindowToMakeRoom) {
    const QSize window_size = form->Widget()->size();
    const QRect centred = form->Widget()->frameGeometry();
    Inspector& inspector = Opened();
    platform::Application->ProcessMessages();
    const QRect screen = inspector.screen()->availableGeometry();
    const QRect main = form->Widget()->frameGeometry();
    ASSERT_LT(centred.left() - screen.left(), inspector.minimumSizeHint().width())
        << "there was room beside the window without moving it";
    EXPECT_EQ(main.left(), screen.left());
    EXPECT_EQ(main.top(), centred.top());
    EXPECT_EQ(form->Widget()->size(), window_size) << "moved, not changed";
    EXPECT_TRUE(screen.contains(main));
    EXPECT_TRUE(screen.contains(inspector.frameGeometry()));
    EXPECT_FALSE(inspector.frameGeometry().intersects(main));
}

// Both windows' places and the divider are kept: after a restart each is
// where it was left, as it was left.
TEST_F(Inspected, BothWindowsComeBackWhereTheyWereLeftWithTheDivider) {
    Inspector& inspector = Opened();
    form->Widget()->move(300, 200);
    inspector.setGeometry(700, 90, 1150, 760);
    platform::Application->ProcessMessages();
    QSplitter& divider = *inspector.Divider();
    const int total = divider.sizes()[0] + divider.sizes()[1];
    divider.setSizes({total - 420, 420});
    const QList<int> sizes = divider.sizes();
    const QRect inspector_place = inspector.geometry();
    const QPoint window_place = form->Widget()->frameGeometry().topLeft();
    form->Close();  // which closes the Inspector too
    delete form;

    form = platform::CreateForm<TForm1>(nullptr);
    link = InspectorLink::Attach(*form);
    form->Show();
    link->OpenInspector();
    platform::Application->ProcessMessages();
    EXPECT_EQ(form->Widget()->frameGeometry().topLeft(), window_place);
    EXPECT_EQ(link->InspectorWindow()->geometry(), inspector_place);
    EXPECT_EQ(link->InspectorWindow()->Divider()->sizes(), sizes);
}

TEST_F(Inspected, BringsAGeometryRememberedFromABiggerScreenBackOnThisOne) {
    Inspector& inspector = Opened();
    inspector.setGeometry(2400, 1300, 2500, 700);
    platform::Application->ProcessMessages();
    inspector.close();
    delete form;

    form = platform::CreateForm<TForm1>(nullptr);
    link = InspectorLink::Attach(*form);
    link->OpenInspector();
    platform::Application->ProcessMessages();
    const QRect placed = link->InspectorWindow()->frameGeometry();
    EXPECT_TRUE(link->InspectorWindow()->screen()->availableGeometry().contains(placed));
    EXPECT_EQ(placed.width(), 1920);
    EXPECT_EQ(placed.height(), 700 + 4) << "its height kept, with its frame";
}

// ---------------------------------------------------------------- the design bench

SensorDesign StripedCell(double cell_um) {
    SensorDesign design;
    design.model = Model::kPhysical;
    design.physical.cell_um = cell_um;
    design.physical.stripes = true;
    return design;
}

// Types a value into the panel's field as a user does.
void Type(DesignPanel& panel, DesignKey key, const QString& text) {
    QLineEdit* field = panel.Field(key);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Applies a design through the panel and waits for its curve and its run.
void Apply(Inspector& inspector, const SensorDesign& design) {
    inspector.Panel()->SetDesign(design);
    QTest::mouseClick(inspector.Panel()->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !inspector.ComputingCurve() && inspector.ShownRun() != nullptr; },
        kCurveWaitMs));
}

std::vector<std::string> PinnedLabels(const Inspector& inspector) {
    std::vector<std::string> labels;
    for (const velmorin::PlotCurve& curve : inspector.Plot()->Data().pinned)
        labels.push_back(curve.label.toStdString());
    return labels;
}

TEST_F(Inspected, ShowsAnAppliedDesignsCurveAndRunWhileTheWindowKeepsItsOwn) {
    Inspector& inspector = Opened();
    form->ScrollBar1->SetPosition(37);
    const std::string box = form->Edit1->Text();
    DesignPanel& panel = *inspector.Panel();
    panel.ModelChoice()->setCurrentIndex(1);
    panel.StripesChoice()->setChecked(true);
    Type(panel, DesignKey::kCell, "0.1");
    QTest::mouseClick(panel.ApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(inspector.ComputingCurve());
    EXPECT_TRUE(panel.StopButton()->isEnabled());
    EXPECT_TRUE(panel.Progress()->isVisibleTo(&panel));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !inspector.ComputingCurve() && inspector.ShownRun() != nullptr; },
        kCurveWaitMs));
    EXPECT_FALSE(panel.StopButton()->isEnabled());
    EXPECT_FALSE(panel.Progress()->isVisibleTo(&panel));

    const SensorDesign design = StripedCell(0.1);
    ASSERT_EQ(inspector.ShownDesign(), design);
    EXPECT_EQ(inspector.ShowingLabel()->text(),
              "Showing: physical model: cell 0.1 µm, stripe angle 45 deg, stripe pitch 1 µm, "
              "stripe width 0.4 µm, stripe ratio 10");
    // The plot is the core's curve of the design, bit for bit, in ohms.
    const velmorin::SensorCurve curve =
        velmorin::RunSensorCurve(design, velmorin::MetricsFields(design));
    const velmorin::PlotData& plot = inspector.Plot()->Data();
    EXPECT_TRUE(plot.ohms);
    ASSERT_EQ(plot.curve.size(), curve.points.size());
    for (std::size_t k = 0; k < curve.points.size(); ++k) {
        EXPECT_EQ(plot.curve[k], QPointF(curve.points[k].field, curve.points[k].resistance)) << k;
    }
    // The readouts: the run at the Inspector's field, kept at the window's.
    EXPECT_EQ(inspector.FieldEntry()->minimum(), -1);
    EXPECT_DOUBLE_EQ(inspector.FieldEntry()->value(), 0.63);
    const velmorin::SensorRun run = velmorin::RunSensor(design, 0.63);
    EXPECT_EQ(Shown(inspector, Inspector::kField), "0.63");
    EXPECT_EQ(Exact(inspector, Inspector::kResistance), Text(run.resistance) + " Ω");
    EXPECT_EQ(Shown(inspector, Inspector::kResistance), Six(run.resistance) + " Ω");
    EXPECT_EQ(inspector.ReadoutName(Inspector::kResistance)->text(), "Resistance R:");
    EXPECT_EQ(Exact(inspector, Inspector::kSensitivity),
              Text(*velmorin::SensitivityAt(curve.points, 0.63)) + " Ω per unit field");
    EXPECT_EQ(plot.marker_at, QPointF(0.63, run.resistance));
    EXPECT_EQ(form->ScrollBar1->Position(), 37);
    EXPECT_EQ(form->Edit1->Text(), box);

    // The entry moves the Inspector's field, not the window's bar.
    inspector.FieldEntry()->setValue(-0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector.ShownRun() != nullptr; }, kCurveWaitMs));
    EXPECT_EQ(Exact(inspector, Inspector::kField), Text(-0.5L));
    EXPECT_EQ(Exact(inspector, Inspector::kResistance),
              Text(velmorin::RunSensor(design, -0.5).resistance) + " Ω");
    EXPECT_EQ(form->ScrollBar1->Position(), 37);

    QTest::mouseClick(panel.WindowDesignButton(), Qt::LeftButton);
    EXPECT_EQ(inspector.ShownDesign(), std::nullopt);
    EXPECT_EQ(inspector.ShowingLabel()->text(), "Showing: the window's design");
    EXPECT_EQ(inspector.FieldEntry()->minimum(), 0);
    ExpectFollowing(inspector);
    form->ScrollBar1->SetPosition(80);
    ExpectFollowing(inspector);
}

// Another design's picture is the angle map of its run at the Inspector's
// field, stripes hatched, without the window's legend; "Current" draws its
// current density over it, at any field, while checked.
TEST_F(Inspected, ShowsADesignsAngleMapAndItsCurrentWhileCurrentIsChecked) {
    Inspector& inspector = Opened();
    Widen(inspector);
    form->ScrollBar1->SetPosition(37);
    const SensorDesign design = StripedCell(0.1);
    inspector.ShowDesign(design);
    EXPECT_FALSE(inspector.ExportFieldButton()->isEnabled()) << "before the run is there";
    EXPECT_EQ(inspector.PictureTitle()->text(), "The design's angles at field 0.63: computing…");
    Apply(inspector, design);
    EXPECT_EQ(inspector.PictureTitle()->text(), "The design's angles at field 0.63");
    EXPECT_TRUE(inspector.ExportFieldButton()->isEnabled());
    EXPECT_TRUE(inspector.LegendBox()->isHidden());

    velmorin::DesignPicture& picture = *inspector.PictureView();
    const auto expect_map = [&](bool current) {
        // Composed on the picture's thread, a moment later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !picture.Pending(); }, kCurveWaitMs));
        velmorin::DesignPicture expected;
        expected.ShowRun(design, *inspector.ShownRun());
        expected.SetCurrentShown(current);
        expected.resize(picture.size());
        EXPECT_TRUE(picture.Shown() == expected.Shown()) << "not the map of the run shown";
        EXPECT_EQ(picture.CurrentShown(), current);
    };
    expect_map(false);
    QCheckBox& current = *inspector.CurrentBox();
    ASSERT_FALSE(current.isHidden());
    ASSERT_TRUE(current.isEnabled());
    QTest::mouseClick(&current, Qt::LeftButton);
    expect_map(true);
    inspector.FieldEntry()->setValue(-0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector.ShownRun() != nullptr; }, kCurveWaitMs));
    EXPECT_EQ(inspector.ShownRun()->field, -0.5);
    expect_map(true);
    QTest::mouseClick(&current, Qt::LeftButton);
    expect_map(false);

    // By the bounds there is no current to show.
    SensorDesign bounds = design;
    bounds.resistance = velmorin::ResistanceMethod::kBounds;
    Apply(inspector, bounds);
    EXPECT_TRUE(inspector.CurrentBox()->isHidden());
    EXPECT_FALSE(picture.HasCurrent());

    QTest::mouseClick(inspector.Panel()->WindowDesignButton(), Qt::LeftButton);
    EXPECT_EQ(inspector.PictureTitle()->text(), "The window's picture at its position");
    ExpectWindowsPicture(inspector);
}

// A micromagnetic design: its loop on the plot in kA/m with both branches in
// the order of its path, its state at the Inspector's field stepped from
// the one before, its magnetization and current in the picture.
TEST_F(Inspected, ShowsAMicromagneticLoopAndStepsItsStateFromFieldToField) {
    Inspector& inspector = Opened();
    Widen(inspector);
    DesignPanel& panel = *inspector.Panel();
    panel.ModelChoice()->setCurrentIndex(2);
    EXPECT_FALSE(panel.Field(DesignKey::kMs)->isHidden());
    EXPECT_TRUE(panel.Field(DesignKey::kBiasAngle)->isHidden()) << "the physical model's own";
    EXPECT_FALSE(panel.Field(DesignKey::kTrackWidth)->isHidden()) << "the element's";
    for (const auto& [key, text] :
         {std::pair{DesignKey::kTrackWidth, "400nm"}, std::pair{DesignKey::kStripeHeight, "100nm"},
          std::pair{DesignKey::kThickness, "5nm"}, std::pair{DesignKey::kCell, "25nm"},
          std::pair{DesignKey::kBiasField, "20 0"}, std::pair{DesignKey::kCurrentAngle, "45"},
          std::pair{DesignKey::kFrom, "-10"}, std::pair{DesignKey::kTo, "10"},
          std::pair{DesignKey::kPoints, "5"}})
        Type(panel, key, QString::fromUtf8(text));
    ASSERT_TRUE(panel.ApplyButton()->isEnabled()) << panel.Problem()->text().toStdString();
    QTest::mouseClick(panel.ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !inspector.ComputingCurve() && inspector.ShownState() != nullptr; },
        kCurveWaitMs));
    const SensorDesign design = *inspector.ShownDesign();
    ASSERT_EQ(design.model, Model::kMicromagnetic);

    // The plot is the core's loop, in kA/m, in the order of its path.
    const velmorin::micromagnetic::SensorLoop loop = velmorin::RunDesignLoop(design);
    const velmorin::PlotData& plot = inspector.Plot()->Data();
    EXPECT_EQ(plot.field_unit, "kA/m");
    EXPECT_TRUE(plot.loop);
    EXPECT_TRUE(plot.ohms);
    ASSERT_EQ(plot.curve.size(), 10u);
    for (std::size_t k = 0; k < loop.points.size(); ++k) {
        EXPECT_EQ(plot.curve[k], QPointF(loop.points[k].field / 1e3, loop.points[k].resistance_ohm))
            << k;
    }
    // The state at 0 kA/m, from the state the bias sets, then at 5 from it.
    EXPECT_EQ(inspector.FieldEntry()->minimum(), -10);
    EXPECT_EQ(inspector.FieldEntry()->maximum(), 10);
    EXPECT_DOUBLE_EQ(inspector.FieldEntry()->singleStep(), 0.1);
    velmorin::micromagnetic::SensorState state(design.Micromagnetic());
    const auto at_zero = state.Step(0, velmorin::magnetics::Branch::kUp);
    EXPECT_EQ(Shown(inspector, Inspector::kField), "0 kA/m");
    EXPECT_EQ(Exact(inspector, Inspector::kResistance), Text(at_zero->resistance_ohm) + " Ω");
    EXPECT_EQ(inspector.ReadoutName(Inspector::kResistance)->text(), "Resistance R:");
    EXPECT_TRUE(QString::fromStdString(Exact(inspector, Inspector::kSensitivity))
                    .endsWith(QStringLiteral(" Ω per kA/m")));
    inspector.FieldEntry()->setValue(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector.ShownState() != nullptr; }, kCurveWaitMs));
    const auto at_five = state.Step(5e3, velmorin::magnetics::Branch::kUp);
    EXPECT_EQ(inspector.ShownState()->point.resistance_ohm, at_five->resistance_ohm);
    EXPECT_EQ(inspector.Plot()->Data().marker_at, QPointF(5, at_five->resistance_ohm));
    EXPECT_EQ(inspector.PictureTitle()->text(), "The design's magnetization at H = 5 kA/m");

    // The picture: the state's map with its arrows, the current while checked.
    velmorin::DesignPicture& picture = *inspector.PictureView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picture.Pending(); }, kCurveWaitMs));
    ASSERT_NE(picture.Map(), nullptr);
    EXPECT_EQ(picture.Map()->directions.size(), 2u * 16 * 4);
    EXPECT_EQ(picture.Map()->cols, 16);
    ASSERT_FALSE(inspector.CurrentBox()->isHidden());
    EXPECT_TRUE(picture.HasCurrent());
    EXPECT_FALSE(inspector.ExportFieldButton()->isEnabled()) << "the other models' export";

    // Saved, a design file every reader takes as the same design.
    const fs::path file = scratch_.Path("magnetic.json");
    Export([&] { inspector.SaveDesign(); }, file);
    ASSERT_TRUE(problems.empty()) << problems.front();
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved.find("\"bias-field\": \"20 0\""), std::string::npos) << saved;
    EXPECT_EQ(RunCli({"sweep", "--design", file.string()}).out,
              RunCli({"sweep", "--track-width", "400nm", "--stripe-height", "100nm", "--thickness",
                      "5nm", "--cell", "25nm", "--bias-field", "20 0", "--current-angle", "45",
                      "--from", "-10", "--to", "10", "--points", "5"})
                  .out);
}

// The Bridge tab follows the design shown: the bridge of an applied design,
// read at the Inspector's field, and none for the window's design.
TEST_F(Inspected, ShowsTheBridgeOfTheDesignShownInATabOfItsOwn) {
    Inspector& inspector = Opened();
    ASSERT_EQ(inspector.Tabs()->tabText(3), "Bridge");
    QTest::keyClick(&inspector, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(inspector.Tabs()->currentWidget(), inspector.Bridge());
    EXPECT_TRUE(inspector.Bridge()->Note()->text().contains("physical or the micromagnetic model"));
    const SensorDesign design = StripedCell(0.25);
    Apply(inspector, design);
    velmorin::BridgePage& bridge = *inspector.Bridge();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.Result().has_value(); }, kCurveWaitMs));
    EXPECT_EQ(bridge.Result()->figures.sensitivity_mv_per_v,
              velmorin::RunBridge(design, {}).figures.sensitivity_mv_per_v);
    EXPECT_EQ(bridge.Note()->text(), "");
    inspector.FieldEntry()->setValue(-0.5);
    const velmorin::BridgeResult expected = velmorin::RunBridge(design, {});
    ASSERT_EQ(expected.curve[25].field, -0.5);
    EXPECT_EQ(bridge.ReadoutLabel(velmorin::BridgePage::kOutput)->toolTip().toStdString(),
              Text(expected.curve[25].output_mv_per_v) + " mV/V");
    QTest::mouseClick(inspector.Panel()->WindowDesignButton(), Qt::LeftButton);
    EXPECT_FALSE(bridge.Result());
    EXPECT_TRUE(bridge.Note()->text().contains("physical or the micromagnetic model"));
}

// A stopped curve ends between two points and nothing of it arrives; a
// design applied while another is computed replaces it.
TEST_F(Inspected, StopsACurveAndReplacesOneBeingComputed) {
    Inspector& inspector = Opened();
    DesignPanel& panel = *inspector.Panel();
    Type(panel, DesignKey::kPoints, "10001");
    QTest::mouseClick(panel.ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Progress()->value() > 0; }, kCurveWaitMs));
    EXPECT_EQ(panel.Progress()->maximum(), 10001);
    QTest::mouseClick(panel.StopButton(), Qt::LeftButton);
    EXPECT_FALSE(inspector.ComputingCurve());
    EXPECT_FALSE(panel.Progress()->isVisibleTo(&panel));
    // The points computed so far stay, dashed and marked partial; nothing
    // more of them arrives.
    const std::size_t kept = inspector.Plot()->Data().curve.size();
    EXPECT_GE(kept, 1u);
    EXPECT_LT(kept, 10001u);
    QTest::qWait(300);
    EXPECT_EQ(inspector.Plot()->Data().curve.size(), kept);
    EXPECT_TRUE(inspector.CurvePartial());
    EXPECT_TRUE(inspector.Plot()->Data().partial);
    EXPECT_TRUE(inspector.Plot()->Data().label.endsWith("(partial)"));
    EXPECT_TRUE(inspector.ShowingLabel()->text().endsWith(
        QStringLiteral("(curve stopped after %1 of 10001 fields)").arg(kept)))
        << inspector.ShowingLabel()->text().toStdString();
    ASSERT_TRUE(inspector.Pin()) << "a partial curve is pinned as any other";
    EXPECT_EQ(inspector.ShownCurves().front().points.size(), kept);
    inspector.ClearPinned();

    QTest::mouseClick(panel.ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Progress()->value() > 0; }, kCurveWaitMs));
    Type(panel, DesignKey::kPoints, "11");
    Type(panel, DesignKey::kBias, "0.5");
    QTest::mouseClick(panel.ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector.ComputingCurve(); }, kCurveWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(inspector.Plot()->Data().curve.size(), 11u);
    EXPECT_EQ(inspector.ShowingLabel()->text(), "Showing: exact model: bias 0.5, points 11");
}

TEST_F(Inspected, PinsUpToEightCurvesEachInItsOwnStyleNamedByWhatDiffers) {
    Inspector& inspector = Opened();
    EXPECT_TRUE(inspector.Pin());
    EXPECT_FALSE(inspector.Pin()) << "pinned already";
    // The curve shown is the pinned one: drawn, named and exported once.
    EXPECT_EQ(inspector.Plot()->Data().current_pinned, 0);
    EXPECT_EQ(inspector.Plot()->Data().label, "window's design");
    EXPECT_EQ(inspector.ShownCurves().size(), 1u);
    SensorDesign biased;
    biased.exact.bias = 0.5f;
    Apply(inspector, biased);
    EXPECT_TRUE(inspector.Pin());
    Apply(inspector, StripedCell(0.1));
    EXPECT_TRUE(inspector.Pin());
    SensorDesign wider = StripedCell(0.1);
    wider.physical.track_width_um = 6;
    Apply(inspector, wider);

    EXPECT_EQ(PinnedLabels(inspector),
              (std::vector<std::string>{"window's design", "exact: bias 0.5",
                                        "physical: track width 4 µm"}));
    EXPECT_EQ(inspector.Plot()->Data().label, "physical: track width 6 µm");
    EXPECT_TRUE(inspector.Plot()->Data().ohms);
    EXPECT_FALSE(inspector.Plot()->Data().pinned[1].ohms);
    std::set<QString> pens;
    for (const velmorin::PlotCurve& curve : inspector.Plot()->Data().pinned) {
        const QPen pen = velmorin::PlotPen(curve.style);
        pens.insert(pen.color().name() + QString::number(pen.dashPattern().size()));
    }
    EXPECT_EQ(pens.size(), 3u);

    // Each pinned curve's entry in the drawn legend names it for removal.
    velmorin::TransferPlot& plot = *inspector.Plot();
    plot.resize(640, 400);
    std::set<int> found;
    for (int y = 0; y < plot.height(); y += 2) {
        for (int x = 0; x < plot.width(); x += 8) {
            if (const std::optional<int> at = plot.PinnedAt({x, y})) found.insert(*at);
        }
    }
    EXPECT_EQ(found, (std::set<int>{0, 1, 2}));

    inspector.RemovePinned(1);
    EXPECT_EQ(PinnedLabels(inspector),
              (std::vector<std::string>{"window's design", "physical: track width 4 µm"}));
    EXPECT_TRUE(inspector.Pin());
    EXPECT_EQ(inspector.Plot()->Data().pinned.back().style, 1) << "the free style again";
    inspector.ClearPinned();
    EXPECT_TRUE(inspector.Plot()->Data().pinned.empty());
    EXPECT_FALSE(inspector.ClearButton()->isEnabled());

    for (int n = 0; n < Inspector::kMaxPinned; ++n) {
        SensorDesign small;
        small.exact.bias = 0.5f + 0.25f * n;
        small.points = 3;
        Apply(inspector, small);
        EXPECT_TRUE(inspector.Pin()) << n;
    }
    std::set<int> styles;
    for (const velmorin::PinnedCurve& pinned : inspector.Pinned())
        styles.insert(pinned.style);
    EXPECT_EQ(styles.size(), 8u);
    Apply(inspector, biased);
    EXPECT_FALSE(inspector.Pin());
    EXPECT_FALSE(inspector.PinButton()->isEnabled());
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ','))
        cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

// The window's curve pinned beside a physical design's: one CSV of both on
// the union of their fields, and the plot with its legend in an SVG that
// renders with the subscripts.
TEST_F(Inspected, ExportsEveryShownCurveInOneCsvAndThePlotWithItsLegend) {
    Inspector& inspector = Opened();
    ASSERT_TRUE(inspector.Pin());
    const SensorDesign design = StripedCell(0.1);
    Apply(inspector, design);
    const fs::path csv = scratch_.Path("curves.csv");
    Export([&] { link->ExportCurve(nullptr); }, csv);
    ASSERT_TRUE(problems.empty()) << problems.front();

    std::istringstream text(ReadFile(csv));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line,
              "# window's design: normalized resistance, design { \"bias\": 1, \"rate\": 0.01, "
              "\"sweeps\": 401, \"rows\": 16, \"cols\": 32, \"base\": 1, \"amr\": 0.01, "
              "\"points\": 101 }");
    std::getline(text, line);
    EXPECT_EQ(
        line.rfind("# physical model: resistance in ohms, design { \"track-width\": \"4 µm\",", 0),
        0u)
        << line;
    std::getline(text, line);
    EXPECT_EQ(line, "field,window's design,physical model");
    const velmorin::CurveTable& table = *link->Curve();
    const velmorin::SensorCurve curve =
        velmorin::RunSensorCurve(design, velmorin::MetricsFields(design));
    std::vector<std::vector<std::string>> rows;
    while (std::getline(text, line))
        rows.push_back(Cells(line));
    // 101 physical fields from -1 to 1 and the 50 exact ones between them.
    ASSERT_EQ(rows.size(), 151u);
    EXPECT_EQ(rows.front(), (std::vector<std::string>{
                                "-1", "", velmorin::ShortestText(curve.points[0].resistance)}));
    const auto row_of = [&rows](const std::string& field) {
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const auto& r) { return r[0] == field; });
    };
    EXPECT_EQ(row_of("0.37"), (std::vector<std::string>{
                                  "0.37", velmorin::ShortestText(table.rows[37].resistance), ""}));
    EXPECT_EQ(row_of("0.5"),
              (std::vector<std::string>{"0.5", velmorin::ShortestText(table.rows[50].resistance),
                                        velmorin::ShortestText(curve.points[75].resistance)}));

    const fs::path svg = scratch_.Path("curves.svg");
    Export([&] { link->ExportCurve(nullptr); }, svg);
    const std::string bytes = ReadFile(svg);
    EXPECT_EQ(bytes.find("\u2080"), std::string::npos) << "a subscript glyph some fonts lack";
    EXPECT_NE(bytes.find("physical model"), std::string::npos) << "the legend";
    std::set<std::string> families;
    for (std::size_t at = bytes.find("font-family=\""); at != std::string::npos;
         at = bytes.find("font-family=\"", at + 1))
        families.insert(bytes.substr(at + 13, bytes.find('"', at + 13) - at - 13));
    EXPECT_EQ(families, (std::set<std::string>{"sans-serif"}));
    ASSERT_STRNE(VELMORIN_RSVG_CONVERT, "") << "rsvg-convert (Debian's librsvg2-bin) is needed";
    const fs::path rendered = scratch_.Path("rendered.png");
    const velmorin_test::ChildResult r =
        velmorin_test::RunChild({VELMORIN_RSVG_CONVERT, svg.string(), "-o", rendered.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const QImage image(QString::fromStdString(rendered.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_NEAR(static_cast<double>(image.width()) / image.height(), 960.0 / 600, 0.01);
}

TEST_F(Inspected, SavesTheDesignAndOpensItAgain) {
    Inspector& inspector = Opened();
    DesignPanel& panel = *inspector.Panel();
    Type(panel, DesignKey::kRate, "1.5");
    Export([&] { inspector.SaveDesign(); }, scratch_.Path("refused.json"));
    EXPECT_EQ(
        problems,
        (std::vector<std::string>{"Could not save the design: Correct the marked values first."}));
    EXPECT_TRUE(requests.empty()) << "asked for a file for a design that cannot be saved";

    SensorDesign design = StripedCell(0.1);
    design.physical.thickness_nm = 30;
    design.resistance = velmorin::ResistanceMethod::kBounds;
    panel.SetDesign(design);
    const fs::path file = scratch_.Path("design.json");
    Export([&] { inspector.SaveDesign(); }, file);
    EXPECT_EQ(ReadFile(file), velmorin::DesignJson(design));

    panel.SetDesign(SensorDesign{});
    opened = file.string();
    inspector.OpenDesign();
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(inspector.ShownDesign(), design);
    EXPECT_EQ(panel.Read().Value(), design);
    // As the file writes it: every value with its unit.
    EXPECT_EQ(panel.Field(DesignKey::kThickness)->text(), "30 nm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector.ComputingCurve(); }, kCurveWaitMs));
    EXPECT_EQ(inspector.Plot()->Data().curve.size(), 101u);
}

struct BadFileCase {
    const char* name;
    const char* text;  // nullptr: a folder
    const char* reason;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class InspectedBadFile : public Inspected, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(InspectedBadFile, IsRefusedInOneLineNamingTheKey) {
    Inspector& inspector = Opened();
    const fs::path path = scratch_.Path("design.json");
    if (GetParam().text == nullptr) {
        fs::create_directory(path);
    } else {
        scratch_.File("design.json", GetParam().text);
    }
    opened = path.string();
    inspector.OpenDesign();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "Could not open the design: '" + path.string() + "'" + GetParam().reason);
    EXPECT_EQ(inspector.ShownDesign(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InspectedBadFile,
    ::testing::Values(
        BadFileCase{"WrongType", "{\"rate\": true}",
                    ": key 'rate': true or false is not a value; give a number or a text."},
        BadFileCase{"Invalid", "{\"track-width\": \"4deg\"}",
                    ": key 'track-width': '4deg' is not a length above 0, in µm (or with um, µm "
                    "or nm)."},
        BadFileCase{"Across", "{\"cell\": 1.5}",
                    ": key 'cell' and key 'stripe-height': a cell of 1.5 µm is above half the "
                    "stripe height of 2 µm."},
        BadFileCase{"UnknownKey", "{\"colour\": 3}",
                    ": unknown key 'colour' (bias, rate, sweeps, rows, cols, base, amr, "
                    "track-width, stripe-height, thickness, decay-length, bias-angle, max-angle, "
                    "resistivity, amr-ratio, cell, current-angle, stripe-angle, stripe-pitch, "
                    "stripe-width, stripe-ratio, ms, exchange, anisotropy, easy-axis, damping, "
                    "field-angle, field-decay, bias-field, hard-bias, hard-bias-length, "
                    "hard-bias-gap, from, to, branches, window, resistance, points)."},
        BadFileCase{"Folder", nullptr, " is a directory, not a regular file."}),
    [](const auto& info) { return std::string(info.param.name); });

// Export field against velmorin-cli field at the same field: the window's
// design at its position (no current density), and a physical design with
// current flow, whose current density goes beside it.
struct FieldCase {
    const char* name;
    bool physical;
    std::size_t format;  // in the dialog: 0 text, 1 binary
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class InspectedField : public Inspected, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(InspectedField, IsByteForByteWhatTheCommandLinesFieldWrites) {
    Inspector& inspector = Opened();
    form->ScrollBar1->SetPosition(37);
    std::vector<std::string> design_options;
    if (GetParam().physical) {
        const SensorDesign design = StripedCell(0.1);
        Apply(inspector, design);
        design_options = {"--design", scratch_.File("design.json", velmorin::DesignJson(design))};
    }
    const fs::path exported = scratch_.Path("field.ovf");
    Export([&] { QTest::mouseClick(inspector.ExportFieldButton(), Qt::LeftButton); }, exported,
           GetParam().format);
    ASSERT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Export field");
    EXPECT_EQ(requests[0].proposed_name,
              GetParam().physical ? "velmorin-field.ovf" : "velmorin-field-37.ovf");
    ASSERT_EQ(requests[0].formats.size(), 2u);
    EXPECT_EQ(requests[0].formats[1].description, "OVF 2.0 binary");

    const fs::path current = scratch_.Path("field-current.ovf");
    EXPECT_EQ(velmorin::CurrentFieldPath(exported.string()), current.string());
    EXPECT_EQ(fs::exists(current), GetParam().physical);
    for (const std::string quantity : {"m", "j"}) {
        if (quantity == "j" && !GetParam().physical) continue;
        const fs::path expected = scratch_.Path("expected-" + quantity + ".ovf");
        std::vector<std::string> args = {
            "field",      "--field",        "0.63",
            "--quantity", quantity,         "--format",
            "ovf",        "--data",         GetParam().format == 1 ? "binary" : "text",
            "--output",   expected.string()};
        args.insert(args.end(), design_options.begin(), design_options.end());
        RunCli(args);
        EXPECT_TRUE(ReadFile(quantity == "m" ? exported : current) == ReadFile(expected))
            << quantity << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, InspectedField,
                         ::testing::Values(FieldCase{"WindowsDesignAsText", false, 0},
                                           FieldCase{"WindowsDesignAsBinary", false, 1},
                                           FieldCase{"PhysicalDesignAsText", true, 0},
                                           FieldCase{"PhysicalDesignAsBinary", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The current density's file, which the save dialog did not ask about: in
// the way, nothing is written; already there, it is replaced only when the
// user agrees.
TEST_F(Inspected, ExportsAFieldWholeOrNotAtAllAndAsksBeforeReplacingTheCurrentsFile) {
    Inspector& inspector = Opened();
    Apply(inspector, StripedCell(0.1));
    std::vector<std::string> questions;
    bool agree = false;
    link->prompts.confirm = [&](QWidget*, const std::string& question) {
        questions.push_back(question);
        return agree;
    };
    const fs::path blocked = scratch_.Path("blocked.ovf");
    fs::create_directory(scratch_.Path("blocked-current.ovf"));
    Export([&] { inspector.ExportField(); }, blocked);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "Could not export the field: '" +
                               scratch_.Path("blocked-current.ovf").string() +
                               "' is a directory, not a regular file.");
    EXPECT_FALSE(fs::exists(blocked));

    const fs::path field = scratch_.Path("field.OVF");
    const std::string current = scratch_.File("field-current.ovf", "kept");
    Export([&] { inspector.ExportField(); }, field);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "'" + current + "' already exists. Replace it with the current density?");
    EXPECT_FALSE(fs::exists(field));
    EXPECT_EQ(ReadFile(current), "kept");
    agree = true;
    Export([&] { inspector.ExportField(); }, field);
    EXPECT_EQ(ReadFile(field).rfind("# OOMMF OVF 2.0\n", 0), 0u);
    EXPECT_EQ(ReadFile(current).rfind("# OOMMF OVF 2.0\n", 0), 0u);
    EXPECT_EQ(problems.size(), 1u);
}

// Open study... shows a result of velmorin-cli study in the Study tab; the
// file is asked for, and a file it cannot show named, through the window's
// prompts.
TEST_F(Inspected, OpensAStudyInItsTab) {
    Inspector& inspector = Opened();
    const std::string designs = scratch_.File("designs.csv", "bias,points\n0.5,11\n0.8,11\n1,11\n");
    const fs::path result = scratch_.Path("result.csv");
    RunCli({"study", designs, "--output", result.string()});
    opened = result.string();
    QTest::mouseClick(inspector.OpenStudyButton(), Qt::LeftButton);
    velmorin::StudyView& study = *inspector.Study();
    EXPECT_EQ(inspector.Tabs()->currentWidget(), &study);
    EXPECT_FALSE(study.isWindow());
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(study.PlotArea()->Plot().points.size(), 3u);
    EXPECT_EQ(study.Note()->text(), "result.csv: 3 designs plotted; only bias varies: joined");

    opened = designs;
    QTest::mouseClick(inspector.OpenStudyButton(), Qt::LeftButton);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "Could not open the study: " + designs +
                               " is not a study result: its first line names no 'design' and "
                               "'error' columns.");
    EXPECT_EQ(study.PlotArea()->Plot().points.size(), 3u);
}

// In a German locale the field entry takes "0,5" and "0.37" alike.
class InspectedInGerman : public Inspected {
  protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German));
        Inspected::SetUp();
    }
    void TearDown() override {
        Inspected::TearDown();
        QLocale::setDefault(QLocale::c());
    }
};

TEST_F(InspectedInGerman, TheFieldEntryTakesTheLocalesSeparatorAndAPeriod) {
    Inspector& inspector = Opened();
    QDoubleSpinBox* entry = inspector.FieldEntry();
    for (const auto& [typed, position] : {std::pair{"0.37", 63}, std::pair{"0,5", 50}}) {
        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, typed);
        QTest::keyClick(entry, Qt::Key_Return);
        EXPECT_EQ(form->ScrollBar1->Position(), position) << typed;
    }
    EXPECT_EQ(entry->text(), "0,50");
}

// Beside the 591-pixel window on a screen 1366 pixels wide, below 768.
TEST_F(Inspected, FitsBesideTheWindowOnASmallScreen) {
    Inspector& inspector = Opened();
    inspector.Tabs()->setCurrentIndex(1);
    EXPECT_LE(inspector.minimumSizeHint().width(), 760);
    EXPECT_LE(inspector.minimumSizeHint().height(), 650);
}

}  // namespace

// ---------------------------------------------------------------- the daily bench

// The longest time the window's thread went without handling an event,
// while the test drives it: a timer beats every 2 ms, and each gap between
// two beats is time the thread spent elsewhere. Of that time, what the
// thread itself computed (its own CPU time) is the window's work; the rest
// it waited, for a lock, or for a core while the machine was busy.
class Heartbeat {
  public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double cpu = ThreadSeconds();
            longest_ = std::max(longest_, now - last_);
            longest_cpu_ = std::max(longest_cpu_, cpu - last_cpu_);
            last_ = now;
            last_cpu_ = cpu;
        });
        clock_.start();
        last_cpu_ = ThreadSeconds();
        timer_.start();
    }
    double LongestMs() const { return static_cast<double>(longest_) / 1e6; }
    double LongestWorkMs() const { return longest_cpu_ * 1e3; }

  private:
    static double ThreadSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    double last_cpu_ = 0;
    double longest_cpu_ = 0;
};

// The fine-mesh design: 10 µm across, its bias at 30 deg and
// shorting stripes at 30 deg, cells of 0.01 µm (1001 x 201 nodes; a run
// takes most of a second, its curve a minute).
SensorDesign FineMesh() {
    velmorin::DesignReader reader;
    for (const auto& [key, text] :
         {std::pair{DesignKey::kTrackWidth, "10"}, std::pair{DesignKey::kBiasAngle, "30deg"},
          std::pair{DesignKey::kStripeAngle, "30"}, std::pair{DesignKey::kCell, "0.01"}}) {
        EXPECT_EQ(reader.Set(key, text).Reason(), "");
    }
    return reader.Design([](std::string_view name) { return std::string(name); }).Value();
}

// The window's own work between two events: at most 50 ms (under the
// sanitizers, which make everything on the window's thread several times
// slower, 150 ms). No wait at all beyond what a busy machine's scheduler
// adds: a gap of a quarter of a second would be the window waiting for a
// run.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kLongestWorkMs = 150;
#else
constexpr double kLongestWorkMs = 50;
#endif
constexpr double kLongestGapMs = 250;

// Stepping the field, resizing and changing tabs while the fine mesh is
// computed: the window's thread never waits for it.
TEST_F(Inspected, NeverFreezesWhileAFineMeshIsComputed) {
    Inspector& inspector = Opened();
    Widen(inspector);
    const SensorDesign fine = FineMesh();
    ASSERT_EQ(fine.Physical().cell, 1e-8);
    Heartbeat beat;
    inspector.Panel()->SetDesign(fine);
    QTest::mouseClick(inspector.Panel()->ApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(inspector.RunPending());
    EXPECT_EQ(inspector.ReadoutLabel(Inspector::kResistance)->text(), "computing…");
    QDoubleSpinBox* entry = inspector.FieldEntry();
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(entry, Qt::Key_Up);
        QTest::qWait(60);
    }
    for (const QSize size : {QSize(1300, 800), QSize(1600, 900), QSize(1500, 880)}) {
        inspector.resize(size);
        QTest::qWait(60);
    }
    for (const int tab : {1, 2, 0}) {
        QTest::mouseClick(inspector.Tabs()->tabBar(), Qt::LeftButton, {},
                          inspector.Tabs()->tabBar()->tabRect(tab).center());
        QTest::qWait(30);
    }
    // The run at the last field arrives, with its picture; a resize then
    // rescales what is there until it is composed again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector.RunPending(); }, kCurveWaitMs));
    EXPECT_DOUBLE_EQ(inspector.ShownRun()->field, entry->value());
    inspector.resize(1400, 860);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector.PictureView()->Pending(); }, kCurveWaitMs));
    QTest::qWait(50);
    const double longest = beat.LongestMs();
    const double work = beat.LongestWorkMs();
    inspector.StopCurve();
    EXPECT_LE(work, kLongestWorkMs) << "the window's thread worked that long between two events";
    EXPECT_LE(longest, kLongestGapMs) << "the window's thread waited";
    std::cout << "Longest gap between events: " << longest << " ms, of which the window's own "
              << "work: " << work << " ms\n";
}

// Curves of elements of different sizes on one axis: in ohms they sit far
// apart, each a flat line; relative to their own R(0), all at once, and the
// choice is kept while curves are pinned and removed.
TEST_F(Inspected, TheAxisOfTheUsersChoiceShowsCurvesOfAnySizeAtOnce) {
    Inspector& inspector = Opened();
    const auto physical = [](double width_um, double bias_deg) {
        SensorDesign design;
        design.model = Model::kPhysical;
        design.physical.track_width_um = width_um;
        design.physical.bias_angle_deg = bias_deg;
        design.points = 21;
        return design;
    };
    Apply(inspector, physical(10, 45));
    ASSERT_TRUE(inspector.Pin());
    Apply(inspector, physical(10, 30));
    ASSERT_TRUE(inspector.Pin());
    Apply(inspector, physical(6, 45));
    velmorin::TransferPlot& plot = *inspector.Plot();
    plot.resize(640, 420);
    // The span of the heights shown against the largest span of one curve.
    const auto spread = [&] {
        const velmorin::PlotView view = velmorin::ViewOf(plot.size(), plot.Data(), plot.font());
        double widest = 0;
        for (const velmorin::DesignCurve& curve : inspector.ShownCurves()) {
            const auto [low, high] = std::minmax_element(
                curve.points.begin(), curve.points.end(),
                [](const auto& a, const auto& b) { return a.resistance < b.resistance; });
            const double r0 = *velmorin::ResistanceAtZero(curve.points);
            const double scale = inspector.Axis() == velmorin::YAxis::kResistance ? 1 : 1 / r0;
            widest = std::max(widest, (high->resistance - low->resistance) * scale);
        }
        return (view.r_high - view.r_low) / widest;
    };
    EXPECT_EQ(inspector.Axis(), velmorin::YAxis::kResistance);
    EXPECT_GT(spread(), 10) << "in ohms the curves should lie far apart";

    // Chosen with the box under the plot, as a user chooses.
    QComboBox& choice = *inspector.AxisChoice();
    choice.setFocus();
    QTest::keyClick(&choice, Qt::Key_Down);
    QTest::keyClick(&choice, Qt::Key_Down);
    ASSERT_EQ(inspector.Axis(), velmorin::YAxis::kRelative);
    EXPECT_EQ(plot.Data().axis, velmorin::YAxis::kRelative);
    EXPECT_LT(spread(), 1.5) << "relative to R(0) every curve should fill the plot";

    ASSERT_TRUE(inspector.Pin());
    Apply(inspector, physical(6, 30));
    inspector.RemovePinned(0);
    EXPECT_EQ(plot.Data().axis, velmorin::YAxis::kRelative) << "the choice is kept";
    EXPECT_EQ(choice.currentIndex(), 2);
    QTest::keyClick(&choice, Qt::Key_Up);
    EXPECT_EQ(plot.Data().axis, velmorin::YAxis::kDeltaPercent);
    const velmorin::PlotView view = velmorin::ViewOf(plot.size(), plot.Data(), plot.font());
    EXPECT_LT(view.r_low, 0) << "ΔR/R₀ in percent runs through 0 at H = 0";
    EXPECT_GT(view.r_high, 0);
}

// What the user typed, units and all, is what the Inspector shows and
// saves, and what an opened file shows again.
TEST_F(Inspected, KeepsTheUsersUnitsThroughApplySaveAndOpen) {
    Inspector& inspector = Opened();
    DesignPanel& panel = *inspector.Panel();
    panel.ModelChoice()->setCurrentIndex(1);
    Type(panel, DesignKey::kBiasAngle, "30 deg");
    Type(panel, DesignKey::kCell, "100 nm");
    Type(panel, DesignKey::kPoints, "11");
    QTest::mouseClick(panel.ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !inspector.ComputingCurve() && inspector.ShownRun() != nullptr; },
        kCurveWaitMs));
    EXPECT_TRUE(inspector.ShowingLabel()->text().contains("bias angle 30 deg"))
        << inspector.ShowingLabel()->text().toStdString();
    EXPECT_TRUE(inspector.ShowingLabel()->text().contains("cell 100 nm"));
    ASSERT_TRUE(inspector.Pin());
    Apply(inspector, StripedCell(0.1));
    EXPECT_TRUE(inspector.Plot()->Data().pinned.front().label.contains("30 deg"))
        << inspector.Plot()->Data().pinned.front().label.toStdString();

    panel.SetDesign(SensorDesign{});
    panel.ModelChoice()->setCurrentIndex(1);
    Type(panel, DesignKey::kBiasAngle, "30 deg");
    Type(panel, DesignKey::kCell, "100 nm");
    const fs::path file = scratch_.Path("typed.json");
    Export([&] { inspector.SaveDesign(); }, file);
    ASSERT_TRUE(problems.empty()) << problems.front();
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved.find("\"bias-angle\": \"30 deg\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"cell\": \"100 nm\""), std::string::npos) << saved;
    EXPECT_EQ(inspector.StatusBar()->currentMessage().toStdString(),
              "Saved the design to '" + file.string() + "'");
    // A design file as every reader takes it: the same design.
    EXPECT_EQ(RunCli({"metrics", "--design", file.string(), "--points", "3"}).out,
              RunCli({"metrics", "--bias-angle", "30deg", "--cell", "0.1", "--points", "3"}).out);

    panel.SetDesign(SensorDesign{});
    opened = file.string();
    inspector.OpenDesign();
    EXPECT_EQ(panel.Field(DesignKey::kBiasAngle)->text(), "30 deg");
    EXPECT_EQ(panel.Field(DesignKey::kCell)->text(), "100 nm");
    EXPECT_TRUE(inspector.ShowingLabel()->text().contains("bias angle 30 deg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector.ComputingCurve(); }, kCurveWaitMs));
}

// Where each field of the physical form is, in the panel.
std::vector<QPoint> FieldPlaces(DesignPanel& panel) {
    std::vector<QPoint> places;
    for (const velmorin::DesignParameterForm& form : velmorin::DesignParameterForms()) {
        if (QLineEdit* field = panel.Field(form.key); field != nullptr && field->isVisible())
            places.push_back(field->mapTo(&panel, QPoint(0, 0)));
    }
    places.push_back(panel.ApplyButton()->mapTo(&panel, QPoint(0, 0)));
    return places;
}

// Reasons appear and go without moving a field; the line above Apply says
// what is wrong while it is, Apply waits for it; parameters that cannot go
// together are said as they are typed.
TEST_F(Inspected, TheDesignFormStaysPutWhileItsReasonsComeAndGo) {
    Inspector& inspector = Opened();
    inspector.Tabs()->setCurrentIndex(1);
    DesignPanel& panel = *inspector.Panel();
    panel.ModelChoice()->setCurrentIndex(1);
    panel.StripesChoice()->setChecked(true);
    platform::Application->ProcessMessages();
    const std::vector<QPoint> before = FieldPlaces(panel);
    ASSERT_GT(before.size(), 15u);

    Type(panel, DesignKey::kTrackWidth, "0.x");
    Type(panel, DesignKey::kThickness, "-3");
    Type(panel, DesignKey::kStripePitch, "wide");
    platform::Application->ProcessMessages();
    EXPECT_EQ(FieldPlaces(panel), before) << "a reason moved the fields";
    for (DesignKey key : {DesignKey::kTrackWidth, DesignKey::kThickness, DesignKey::kStripePitch}) {
        EXPECT_TRUE(panel.Marked(key));
        EXPECT_TRUE(panel.Field(key)->toolTip().startsWith(panel.FieldReason(key)));
    }
    EXPECT_EQ(panel.Problem()->text(),
              "3 values refused (track width, thickness, stripe pitch): rest the pointer on a "
              "marked field for why");
    EXPECT_FALSE(panel.ApplyButton()->isEnabled());

    Type(panel, DesignKey::kTrackWidth, "4");
    Type(panel, DesignKey::kThickness, "30");
    Type(panel, DesignKey::kStripePitch, "1");
    EXPECT_EQ(panel.Problem()->text(), "") << "the message outlived its cause";
    EXPECT_TRUE(panel.ApplyButton()->isEnabled());

    Type(panel, DesignKey::kCell, "1.5");
    EXPECT_EQ(panel.Problem()->text(),
              "Cell and stripe height: a cell of 1.5 µm is above half the stripe height of 2 µm");
    EXPECT_FALSE(panel.ApplyButton()->isEnabled());
    Type(panel, DesignKey::kStripeHeight, "4");
    EXPECT_EQ(panel.Problem()->text(), "");
    EXPECT_TRUE(panel.ApplyButton()->isEnabled());
    platform::Application->ProcessMessages();
    EXPECT_EQ(FieldPlaces(panel), before);

    // At the least height the fields scroll; Apply stays in sight.
    inspector.resize(inspector.minimumSizeHint());
    platform::Application->ProcessMessages();
    const QRect apply(panel.ApplyButton()->mapTo(&inspector, QPoint(0, 0)),
                      panel.ApplyButton()->size());
    EXPECT_TRUE(inspector.rect().contains(apply));
    EXPECT_TRUE(panel.Fields()->verticalScrollBar()->isVisible());
}

// Save picture and Export table write what the Inspector shows: the angle
// map as drawn, pixel for pixel, and the table of the design's run at its
// field, as velmorin-cli writes it.
TEST_F(Inspected, SavesThePictureAndTheTableOfTheDesignShown) {
    Inspector& inspector = Opened();
    Widen(inspector);
    const SensorDesign design = StripedCell(0.1);
    Apply(inspector, design);
    QTest::mouseClick(inspector.CurrentBox(), Qt::LeftButton);
    velmorin::DesignPicture& picture = *inspector.PictureView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picture.Pending(); }, kCurveWaitMs));
    QTest::qWait(20);

    const fs::path png = scratch_.Path("angles.png");
    Export([&] { inspector.SavePicture(); }, png);
    ASSERT_TRUE(problems.empty()) << problems.front();
    const QImage written(QString::fromStdString(png.string()));
    ASSERT_FALSE(written.isNull());
    const QImage shown =
        picture.grab().toImage().copy(picture.ContentArea()).convertToFormat(written.format());
    EXPECT_EQ(written.size(), picture.ContentArea().size());
    EXPECT_TRUE(written == shown) << "the saved picture is not the one shown";
    EXPECT_EQ(inspector.StatusBar()->currentMessage().toStdString(),
              "Saved the picture to '" + png.string() + "'");

    const fs::path csv = scratch_.Path("angles.csv");
    Export([&] { inspector.ExportTable(); }, csv);
    const fs::path file = scratch_.Path("design.json");
    std::ofstream(file) << velmorin::DesignJson(design);
    EXPECT_EQ(ReadFile(csv),
              RunCli({"table", "--design", file.string(), "--field", "0", "--format", "csv"}).out);
}

// The field entry in the C locale: a comma is refused, in red, the field
// left as it was; a value beyond the range is set to its end, and said.
struct EntryCase {
    const char* name;
    const char* typed;
    bool refused;
    double value;  // the field afterwards
    const char* note;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class InspectedEntry : public Inspected, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(InspectedEntry, TakesWhatItReadsAndSaysWhatItDid) {
    const EntryCase& c = GetParam();
    Inspector& inspector = Opened();
    form->ScrollBar1->SetPosition(50);
    velmorin::FieldSpinBox& entry = *inspector.FieldEntry();
    entry.setFocus();
    entry.selectAll();
    QTest::keyClicks(&entry, c.typed);
    QTest::keyClick(&entry, Qt::Key_Return);
    EXPECT_EQ(entry.Refused(), c.refused);
    EXPECT_DOUBLE_EQ(entry.value(), c.value);
    EXPECT_EQ(entry.Note().toStdString(), c.note);
    EXPECT_EQ(form->ScrollBar1->Position(), velmorin::PositionFromDecimalField(c.value));
    // Editing again clears the note and the frame.
    QTest::keyClick(&entry, Qt::Key_Backspace);
    EXPECT_TRUE(entry.Note().isEmpty());
    EXPECT_FALSE(entry.Refused());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, InspectedEntry,
    ::testing::Values(EntryCase{"APeriod", "0.37", false, 0.37, ""},
                      EntryCase{"ACommaInC", "0,37", true, 0.5,
                                "'0,37' is not a number: a field from 0 to 1, with a period"},
                      EntryCase{"Words", "half", true, 0.5,
                                "'half' is not a number: a field from 0 to 1, with a period"},
                      EntryCase{"AboveTheRange", "1.5", false, 1,
                                "1.5 is outside 0 to 1: set to 1.00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu bar's shortcuts, and the status bar saying what was written.
TEST_F(Inspected, TheMenuBarsShortcutsReachTheFilesAndTheHelp) {
    Inspector& inspector = Opened();
    inspector.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&inspector));
    std::vector<std::string> informed;
    link->prompts.inform = [&](QWidget*, const std::string& title, const std::string&) {
        informed.push_back(title);
    };
    const fs::path file = scratch_.Path("shortcut.json");
    chosen = file.string();
    QTest::keyClick(&inspector, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(inspector.StatusBar()->currentMessage().toStdString(),
              "Saved the design to '" + file.string() + "'");
    chosen = scratch_.Path("shortcut.csv").string();
    QTest::keyClick(&inspector, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(fs::exists(scratch_.Path("shortcut.csv")));
    QTest::keyClick(&inspector, Qt::Key_F1);
    EXPECT_EQ(informed, (std::vector<std::string>{"Velmorin Inspector"}));
    QStringList menus;
    for (QAction* menu : inspector.MenuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Help"}));
}

// The column of the plot whose field is `field`, over its plotting area.
int ColumnOf(const velmorin::TransferPlot& plot, double field) {
    for (int x = 0; x < plot.width(); ++x) {
        const std::optional<double> at =
            velmorin::FieldAtColumn(plot.size(), plot.Data(), plot.font(), x);
        if (at && *at >= field) return x;
    }
    return -1;
}

void MoveOver(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// Rest the pointer on the plot and it reads the curve there; the wheel
// zooms about the pointer, dragging pans (and sets nothing), Reset view
// shows it all again, and a click sets the field under the pointer.
TEST_F(Inspected, ThePlotReadsUnderThePointerZoomsPansAndIsClickedToSetTheField) {
    Inspector& inspector = Opened();
    velmorin::TransferPlot& plot = *inspector.Plot();
    plot.resize(640, 420);
    const int half = ColumnOf(plot, 0.5);
    ASSERT_GT(half, 0);
    MoveOver(plot, {half, plot.height() / 3});
    const std::optional<velmorin::PlotReading> reading = plot.Reading();
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->field, 0.5, 0.01);
    EXPECT_NEAR(reading->height, link->Curve()->rows[50].resistance, 1e-4);
    EXPECT_EQ(reading->unit, "");

    const velmorin::PlotView whole = velmorin::ViewOf(plot.size(), plot.Data(), plot.font());
    const QPointF centre(half, plot.height() / 3.0);
    QWheelEvent wheel(centre, plot.mapToGlobal(centre), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    ASSERT_TRUE(plot.Zoomed());
    const velmorin::PlotView zoomed = *plot.Data().view;
    EXPECT_NEAR(zoomed.h_high - zoomed.h_low, (whole.h_high - whole.h_low) / 1.5625, 1e-9);
    EXPECT_LT(zoomed.h_low, 0.5);
    EXPECT_GT(zoomed.h_high, 0.5) << "about the pointer";

    const int position = form->ScrollBar1->Position();
    const QPoint from(half, plot.height() / 3);
    QTest::mousePress(&plot, Qt::LeftButton, {}, from);
    QMouseEvent drag(QEvent::MouseMove, from + QPoint(80, 0),
                     plot.mapToGlobal(from + QPoint(80, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&plot, &drag);
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, from + QPoint(80, 0));
    EXPECT_LT(plot.Data().view->h_low, zoomed.h_low) << "dragged right, it shows more to the left";
    EXPECT_EQ(form->ScrollBar1->Position(), position) << "a drag is not a click";

    plot.ResetView();
    EXPECT_FALSE(plot.Zoomed());
    const int column = ColumnOf(plot, 0.3);
    QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(column, plot.height() / 3));
    EXPECT_EQ(form->ScrollBar1->Position(), 70) << "the click's field, 0.30";
    ExpectFollowing(inspector);
}

// Legend entries shortened to fit show their whole text on the pointer.
TEST_F(Inspected, ALegendEntryShowsItsWholeTextOnThePointer) {
    Inspector& inspector = Opened();
    SensorDesign design = StripedCell(0.1);
    design.points = 11;
    Apply(inspector, design);
    ASSERT_TRUE(inspector.Pin());
    design.physical.track_width_um = 6;
    design.physical.thickness_nm = 30;
    design.physical.decay_length_um = 0.4;
    Apply(inspector, design);
    velmorin::TransferPlot& plot = *inspector.Plot();
    plot.resize(300, 420);
    const QString whole = plot.Data().label;
    ASSERT_GT(QFontMetrics(velmorin::plot::PlotFont(plot.font())).horizontalAdvance(whole), 230)
        << whole.toStdString();
    bool found = false;
    for (int y = 0; y < plot.height() && !found; y += 2) {
        for (int x = 0; x < plot.width() && !found; x += 4)
            found = velmorin::LegendTextAt(plot.size(), plot.Data(), plot.font(), {x, y}) == whole;
    }
    EXPECT_TRUE(found) << "no legend entry gives the whole text";
}

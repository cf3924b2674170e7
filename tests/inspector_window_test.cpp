// The Inspector beside the Velmorin window, offscreen, driven through the real
// widgets of both; its exports against velmorin-cli's files.
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/inspector_link.h"
#include "app/inspector_window.h"
#include "app/main_window.h"
#include "core/analysis.h"
#include "core/builtin_palette.h"
#include "core/curve_table.h"
#include "core/picture.h"
#include "core/text.h"
#include "tests/child_process.h"
#include "tests/qt_environment.h"
#include "tests/scratch_dir.h"
#include "tests/scroll_bar_parts.h"

namespace {

namespace fs = std::filesystem;
using velmorin::FileChoice;
using velmorin::Inspector;
using velmorin::InspectorLink;
using velmorin::SaveRequest;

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
        const auto readout = [&inspector](Inspector::Readout r) {
            return inspector.ReadoutLabel(r)->text().toStdString();
        };
        const velmorin::Relaxed run = velmorin::RelaxAt(position);
        const float* cells = run.grid.block.get();
        // The field as entered, its single-precision value as the tooltip.
        EXPECT_EQ(readout(Inspector::kField), Text(velmorin::DecimalFieldFromPosition(position)))
            << position;
        EXPECT_TRUE(inspector.ReadoutLabel(Inspector::kField)
                        ->toolTip()
                        .endsWith(QString::fromStdString(Text(run.field))))
            << position;
        EXPECT_EQ(readout(Inspector::kResistance), form->Edit1->Text()) << position;
        EXPECT_EQ(readout(Inspector::kSmallestAngle), Text(*std::min_element(cells, cells + 512)));
        EXPECT_EQ(readout(Inspector::kLargestAngle), Text(*std::max_element(cells, cells + 512)));
    }

    // The Inspector's picture is the window's, every pixel doubled.
    void ExpectDoubledPicture(const Inspector& inspector) const {
        const QImage& shown = form->xmg->Picture();
        const QImage& doubled = inspector.PictureView()->Picture();
        ASSERT_EQ(doubled.size(), QSize(800, 800));
        for (int y = 0; y < 800; ++y) {
            for (int x = 0; x < 800; ++x) {
                ASSERT_EQ(doubled.pixel(x, y), shown.pixel(x / 2, y / 2)) << x << "," << y;
            }
        }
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
    ExpectDoubledPicture(*inspector);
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
    EXPECT_EQ(inspector.ReadoutLabel(Inspector::kField)->text().toStdString(),
              Text(velmorin::DecimalFieldFromPosition(90)));
    // Only the figure that needs the curve waits for it.
    EXPECT_EQ(inspector.ReadoutLabel(Inspector::kSensitivity)->text(), "computing…");
    EXPECT_EQ(inspector.ReadoutLabel(Inspector::kResistance)->text().toStdString(),
              form->Edit1->Text());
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
    form->ScrollBar1->SetFocus();
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Home, Qt::Key_Down, Qt::Key_End}) {
        QTest::keyClick(Bar(), key);
        platform::Application->ProcessMessages();
        ExpectFollowing(inspector);
    }
    EXPECT_EQ(form->ScrollBar1->Position(), 100);
}

TEST_F(Inspected, FollowsADragAtEveryPositionPassed) {
    Inspector& inspector = Opened();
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
    ExpectDoubledPicture(inspector);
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
    EXPECT_EQ(inspector.ReadoutLabel(Inspector::kSensitivity)->text().toStdString(), Text(slope));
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
    ExpectDoubledPicture(inspector);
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

}  // namespace

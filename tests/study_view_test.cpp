// The study view, offscreen: a result of velmorin-cli study opened through
// the view's prompt, its points, joined or not, the tooltip at a point, and
// one message for a file it cannot show.
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/qt_environment.h"
#include "tests/scratch_dir.h"
#include "views/study_view.h"

namespace {

using velmorin::StudyView;

class StudyViewed : public ::testing::Test {
  protected:
    void SetUp() override {
        view.prompts.choose_file = [this](QWidget*) { return chosen; };
        view.prompts.show_problem = [this](QWidget*, const std::string& message) {
            problems.push_back(message);
        };
        view.resize(800, 560);
        view.show();
    }

    // The result of velmorin-cli study on the designs of a study file.
    std::string StudyResult(const std::string& designs) {
        const std::string input = scratch.File("designs.csv", designs);
        const std::string output = scratch.Path("result.csv").string();
        const velmorin_test::ChildResult r =
            velmorin_test::RunChild({VELMORIN_CLI, "study", input, "--output", output}, {});
        EXPECT_EQ(r.status, 0) << r.err;
        return output;
    }

    velmorin_test::ScratchDir scratch;
    StudyView view;
    std::optional<std::string> chosen;
    std::vector<std::string> problems;
};

TEST_F(StudyViewed, PlotsAFigureAgainstTheParameterThatVariesJoined) {
    chosen = StudyResult("bias,rate\n1,0.01\n0.5,0.01\n0.8,0.01\n");
    view.OpenChosen();
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(view.FigureBox()->currentText(), "delta_r_percent");
    EXPECT_EQ(view.ParameterBox()->currentText(), "bias") << "the parameter that varies";
    EXPECT_EQ(view.FigureBox()->findText("error"), -1);
    EXPECT_EQ(view.ParameterBox()->findText("design"), -1);

    const velmorin::StudyPlot& plot = view.PlotArea()->Plot();
    ASSERT_EQ(plot.points.size(), 3u);
    EXPECT_TRUE(plot.joined);
    EXPECT_EQ(plot.points.front().x, 0.5);
    EXPECT_EQ(view.Note()->text(), "result.csv: 3 designs plotted; only bias varies: joined");

    // Drawn left to right in bias order, and inside the widget.
    const QPointF first = view.PlotArea()->PointPosition(0);
    const QPointF last = view.PlotArea()->PointPosition(2);
    EXPECT_LT(first.x(), last.x());
    EXPECT_TRUE(view.PlotArea()->rect().contains(last.toPoint()));

    // Rate is the same for all: not offered to plot against.
    EXPECT_FALSE(view.ChooseParameter("rate"));
    EXPECT_EQ(view.ParameterBox()->count(), 1);
}

// The axes' titles are the columns in words with their units.
TEST(StudyAxisTitles, NameTheColumnWithItsUnit) {
    EXPECT_EQ(velmorin::StudyAxisTitle("delta_r_percent"), "\u0394R/R\u2080 (%)");
    EXPECT_EQ(velmorin::StudyAxisTitle("track-width"), "track width (\u00b5m)");
    EXPECT_EQ(velmorin::StudyAxisTitle("bias"), "bias");
    EXPECT_EQ(velmorin::StudyAxisTitle("nonlinearity_percent"), "nonlinearity (%)");
    EXPECT_EQ(velmorin::StudyAxisTitle("some_other_ohm"), "some other (\u03a9)");
    // A study of bridges: its parameters and figures.
    EXPECT_EQ(velmorin::StudyAxisTitle("supply"), "supply (V)");
    EXPECT_EQ(velmorin::StudyAxisTitle("sensitivity_at_zero_mv_per_v_per_ka_m"),
              "sensitivity at zero (mV/V per kA/m)");
    EXPECT_EQ(velmorin::StudyAxisTitle("linear_range_full_field"), "linear range (full field)");
    EXPECT_EQ(velmorin::StudyAxisTitle("detectivity_at_1hz_nt_per_sqrt_hz"),
              "detectivity at 1hz (nT/\u221aHz)");
    EXPECT_EQ(velmorin::StudyAxisTitle("corner_frequency_hz"), "corner frequency (Hz)");
}

// Export plot writes what the plot shows: the PNG pixel for pixel, and an
// SVG of the same size; a file that cannot be written is one message.
TEST_F(StudyViewed, ExportsThePlotAsShownAsPngOrSvg) {
    chosen = StudyResult("bias,rate\n1,0.01\n0.5,0.01\n0.8,0.01\n");
    view.OpenChosen();
    ASSERT_TRUE(view.ExportButton()->isEnabled());
    std::vector<std::string> told;
    view.prompts.told = [&](const std::string& message) { told.push_back(message); };
    const std::string png = scratch.Path("study.png").string();
    view.prompts.choose_plot_file = [&](QWidget*) { return std::optional(png); };
    ASSERT_EQ(view.ExportPlot(), "");
    const QImage written(QString::fromStdString(png));
    const QImage shown = view.PlotArea()->grab().toImage().convertToFormat(written.format());
    ASSERT_EQ(written.size(), view.PlotArea()->size());
    EXPECT_TRUE(written == shown) << "the exported plot is not the one shown";
    EXPECT_EQ(told, (std::vector<std::string>{"Exported the study plot to '" + png + "'"}));

    const std::string svg = scratch.Path("study.svg").string();
    ASSERT_EQ(view.ExportPlotTo(svg), "");
    QSvgRenderer renderer(QString::fromStdString(svg));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox().size(), view.PlotArea()->size());

    EXPECT_NE(view.ExportPlotTo(scratch.Path("no/such/folder/p.png").string()), "");
    EXPECT_EQ(problems.size(), 1u);
}

TEST_F(StudyViewed, NamesTheDesignUnderThePointerAndLeavesOutFailedRows) {
    const std::string path = scratch.File("study.csv",
                                          "design,bias,rate,delta_r_percent,linear_range,error\n"
                                          "0,0.5,0.01,-0.17,0.01,\n"
                                          "1,0.8,0.02,-0.19,0.03,\n"
                                          "2,1,0.01,,,\"out of memory\"\n"
                                          "3,1,0.02,-0.2,0.03,\n");
    ASSERT_EQ(view.Open(path), "");
    ASSERT_TRUE(view.ChooseFigure("linear_range"));
    const velmorin::StudyPlot& plot = view.PlotArea()->Plot();
    ASSERT_EQ(plot.points.size(), 3u);
    EXPECT_FALSE(plot.joined) << "bias and rate both vary";
    EXPECT_EQ(view.Note()->text(),
              "study.csv: 3 designs plotted, 1 left out (an error or no figure)");

    const QPoint at = view.PlotArea()->PointPosition(1).toPoint() + QPoint(2, -1);
    QHelpEvent help(QEvent::ToolTip, at, view.PlotArea()->mapToGlobal(at));
    QApplication::sendEvent(view.PlotArea(), &help);
    EXPECT_EQ(QToolTip::text(), "design 1: bias 0.8, rate 0.02\nlinear_range = 0.03, bias = 0.8");

    // Away from every point: no tooltip.
    EXPECT_EQ(view.PlotArea()->ToolTipAt(QPoint(1, 1)), "");
}

struct BadFile {
    const char* name;
    std::string contents;  // written to "bad.csv"; none: a folder of that name
    std::string reason;    // after the file's path
};

void PrintTo(const BadFile& b, std::ostream* os) {
    *os << b.name;
}

class StudyViewRefuses : public StudyViewed, public ::testing::WithParamInterface<BadFile> {};

TEST_P(StudyViewRefuses, AFileInOneMessageKeepingWhatItShows) {
    ASSERT_EQ(view.Open(scratch.File("good.csv", "design,bias,dr,error\n0,0.5,1,\n1,0.6,2,\n")),
              "");
    std::string path = scratch.Path("bad.csv").string();
    if (GetParam().contents.empty()) {
        std::filesystem::create_directory(path);
    } else {
        path = scratch.File("bad.csv", GetParam().contents);
    }
    chosen = path;
    view.OpenChosen();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], path + " " + GetParam().reason);
    EXPECT_EQ(view.PlotArea()->Plot().points.size(), 2u);
    EXPECT_EQ(view.Note()->text().left(9), "good.csv:");
}

INSTANTIATE_TEST_SUITE_P(
    Files, StudyViewRefuses,
    ::testing::Values(
        BadFile{"Folder", "", "is a directory, not a regular file"},
        BadFile{"Garbled", "\x01\x02\x03,\"\n",
                "is not a study result: line 1: a quoted cell is not closed"},
        BadFile{"StudyInput", "bias\n0.5\n",
                "is not a study result: its first line names no 'design' and 'error' columns"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StudyViewed, AMissingFileIsOneMessageAndACancelDoesNothing) {
    view.OpenChosen();  // cancelled
    EXPECT_TRUE(problems.empty());
    chosen = scratch.Path("none.csv").string();
    view.OpenChosen();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], *chosen + " cannot be opened: No such file or directory");
    EXPECT_EQ(view.Note()->text(), "No study open.");
}

}  // namespace

// A study's result read back: columns told apart by name, quoted error
// cells, the rows left out of a plot, joined or not, the design's label,
// and one line for every text that is not a study result.
#include <gtest/gtest.h>

#include <string>

#include "study/study_merge.h"
#include "study/study_table.h"

namespace {

using velmorin::PlotOfStudy;
using velmorin::StudyDesignLabel;
using velmorin::StudyTable;
using velmorin::StudyTableFromCsv;

// Three designs along bias, one that failed (its reason quoted, with a comma
// and a quote), one without a nonlinearity; a text column (resistance); a
// byte order mark and CRLF line ends.
const std::string kStudy =
    "\xEF\xBB\xBF"
    "design,bias,rate,resistance,delta_r_percent,nonlinearity_percent,error\r\n"
    "0,0.5,0.01,bounds,-0.17,12.8,\r\n"
    "1,0.8,0.01,bounds,-0.19,9.9,\r\n"
    "\r\n"
    "2,1,0.01,bounds,-0.2,,\r\n"
    "3,0.6,0.01,bounds,,,\"out of memory, \"\"grid\"\"\"\r\n"
    "4,0.7,0.01,bounds,-0.18,11,\r\n";

StudyTable Read(const std::string& text) {
    const auto table = StudyTableFromCsv(text);
    EXPECT_TRUE(table.ok()) << table.Reason();
    return table.ok() ? table.Value() : StudyTable{};
}

TEST(StudyTable, TellsParametersFromFiguresByName) {
    const StudyTable table = Read(kStudy);
    ASSERT_EQ(table.rows.size(), 5u);
    EXPECT_EQ(table.design_column, 0u);
    EXPECT_EQ(table.error_column, 6u);
    EXPECT_EQ(table.parameters, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(table.figures, (std::vector<std::size_t>{4, 5}));
    EXPECT_EQ(table.rows[3][6], "out of memory, \"grid\"");
    EXPECT_TRUE(table.Numeric(1));
    EXPECT_FALSE(table.Numeric(3)) << "resistance method names";
    EXPECT_TRUE(table.Numeric(5)) << "empty cells do not count";
    EXPECT_EQ(table.Number(4, 4), -0.18);
}

TEST(StudyTable, TakesABridgesParametersForParameters) {
    const StudyTable table = Read(
        "design,cell,delta_r_percent,supply,poles,pole_angle_deg,power_mw,error\n"
        "0,0.25,0.4,5,current,45,1237,\n");
    EXPECT_EQ(table.parameters, (std::vector<std::size_t>{1, 3, 4, 5}));
    EXPECT_EQ(table.figures, (std::vector<std::size_t>{2, 6}));
}

TEST(StudyTable, ReadsAShardPastTheLineNamingItsStudy) {
    const std::string line =
        velmorin::ShardLine({"velmorin-cli 0.1.0", {1, 2}, 5, velmorin::StudyDigest(kStudy)});
    const StudyTable table = Read(line + "design,bias,error\n1,0.5,\n3,0.6,\n");
    EXPECT_EQ(table.columns, (std::vector<std::string>{"design", "bias", "error"}));
    EXPECT_EQ(table.rows.size(), 2u);
    // Only as the first line.
    EXPECT_FALSE(StudyTableFromCsv("design,bias,error\n" + line).ok());
}

TEST(StudyTable, PlotsTheRowsWithBothNumbersJoinedWhenOnlyTheirParameterVaries) {
    const StudyTable table = Read(kStudy);
    const auto along_bias = PlotOfStudy(table, 1, 4);
    EXPECT_EQ(along_bias.skipped, 1u) << "the failed design";
    EXPECT_TRUE(along_bias.joined);
    ASSERT_EQ(along_bias.points.size(), 4u);
    // In bias order for the line.
    EXPECT_EQ(along_bias.points[1].x, 0.7);
    EXPECT_EQ(along_bias.points[1].row, 4u);
    EXPECT_EQ(StudyDesignLabel(table, along_bias, 4), "design 4: bias 0.7");

    const auto nonlinearity = PlotOfStudy(table, 1, 5);
    EXPECT_EQ(nonlinearity.skipped, 2u) << "and the one without the figure";

    // Against rate, which does not vary, while bias does: points, no line.
    const auto along_rate = PlotOfStudy(table, 2, 4);
    EXPECT_FALSE(along_rate.joined);
    EXPECT_EQ(along_rate.points.front().row, 0u) << "file order";

    // One design: nothing varies, so its label names every parameter.
    const StudyTable one = Read("design,bias,rate,delta_r_percent,error\n7,0.5,0.01,-0.17,\n");
    const auto single = PlotOfStudy(one, 1, 3);
    EXPECT_FALSE(single.joined);
    EXPECT_EQ(StudyDesignLabel(one, single, 0), "design 7: bias 0.5, rate 0.01");
}

struct Refused {
    const char* name;
    std::string text;
    std::string reason;
};

void PrintTo(const Refused& r, std::ostream* os) {
    *os << r.name;
}

class NotAStudyResult : public ::testing::TestWithParam<Refused> {};

TEST_P(NotAStudyResult, IsRefusedInOneLine) {
    const auto table = StudyTableFromCsv(GetParam().text);
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.Reason(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NotAStudyResult,
    ::testing::Values(
        Refused{"Empty", "", "is empty"}, Refused{"OnlyEmptyLines", "\r\n\n", "is empty"},
        Refused{"AStudyFileNotItsResult", "bias,rate\n0.5,0.01\n",
                "is not a study result: its first line names no 'design' and 'error' columns"},
        Refused{"Binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10),
                "is not a study result: its first line names no 'design' and 'error' columns"},
        Refused{"ColumnTwice", "design,bias,bias,error\n",
                "is not a study result: its first line names the column 'bias' twice"},
        Refused{"ShortRow", "design,bias,error\n0,0.5,\n1,0.5\n",
                "is not a study result: line 3 has 2 cells, the first line 3"},
        Refused{"DesignNotWhole", "design,bias,error\n0.5,0.5,\n",
                "is not a study result: line 2 has the design '0.5', not a whole number"},
        Refused{"QuoteNotClosed", "design,bias,error\n0,0.5,\"no end\n",
                "is not a study result: line 2: a quoted cell is not closed"},
        Refused{"TextAfterAQuote", "design,bias,error\n0,0.5,\"a\"b\n",
                "is not a study result: line 2: a quoted cell goes on after its closing quote"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

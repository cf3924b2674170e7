// velmorin-cli with physical designs, run as a user runs it: options with
// units, design files, fields of both signs, the resistance methods, the
// mesh convergence study, and one-line refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using velmorin_test::ChildResult;

ChildResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORIN_CLI);
    velmorin_test::ChildOptions options;
    options.set_environment.push_back("LC_ALL=C.UTF-8");
    ChildResult r = velmorin_test::RunChild(args, options);
    EXPECT_FALSE(r.timed_out) << "velmorin-cli did not end";
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Cells(const std::string& line, char separator = ',') {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, separator);)
        cells.push_back(cell);
    if (!line.empty() && line.back() == separator) cells.emplace_back();
    return cells;
}

// A coarse mesh keeps every run here short: 9 x 17 nodes.
const std::vector<std::string> kCoarse{"--cell", "0.25"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(CliPhysical, AnalyzePrintsOhmsAndTheAnglesOfEveryNode) {
    const ChildResult r = RunCli(With({"analyze", "--field", "-0.5"}, kCoarse));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u + 1 + 9);
    EXPECT_NEAR(std::stod(lines[0]), 20.3, 0.2);  // ohms: rho W / (Hs t) is 20 at 90 degrees
    const std::vector<std::string> edge = Cells(lines[2], '\t');
    ASSERT_EQ(edge.size(), 1u + 17);
    EXPECT_EQ(edge[1], "0");     // a pinned corner
    EXPECT_EQ(edge[2], "-0.5");  // the air-bearing edge at half the negative full field
    EXPECT_EQ(r.err, "");
}

TEST(CliPhysical, SweepRunsFromMinusOneToOneAndMatchesSingleRuns) {
    const ChildResult sweep = RunCli(With({"sweep", "--points", "5"}, kCoarse));
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const std::vector<std::string> lines = Lines(sweep.out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "field,resistance_ohm");
    EXPECT_EQ(Cells(lines[1])[0], "-1");
    EXPECT_EQ(Cells(lines[3])[0], "0");
    const ChildResult single = RunCli(With({"analyze", "--field", "-1"}, kCoarse));
    EXPECT_NEAR(std::stod(Lines(single.out)[0]), std::stod(Cells(lines[1])[1]), 1e-10);
}

TEST(CliPhysical, ExactSweepOverARangeKeepsTheWindowsTexts) {
    const ChildResult range = RunCli({"sweep", "--from", "0.5", "--to", "1", "--points", "3"});
    ASSERT_EQ(range.status, 0) << range.err;
    const std::vector<std::string> lines = Lines(range.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "field,resistance");
    const std::vector<std::string> positions = Lines(RunCli({"sweep"}).out);
    EXPECT_EQ(lines[1], positions[1 + 50].substr(positions[1 + 50].find(',') + 1));
    EXPECT_EQ(lines[3], positions[1].substr(positions[1].find(',') + 1));
}

// Every angle option takes degrees without a suffix: --bias-angle 45 is
// 45 deg (it once was 45 rad), as --current-angle 45 always was.
TEST(CliPhysical, AnglesAreInDegreesWithoutASuffix) {
    const std::vector<std::string> metrics = With({"metrics", "--points", "3"}, kCoarse);
    const ChildResult degrees = RunCli(With(metrics, {"--bias-angle", "30", "--max-angle", "60"}));
    ASSERT_EQ(degrees.status, 0) << degrees.err;
    EXPECT_EQ(RunCli(With(metrics, {"--bias-angle", "30deg", "--max-angle", "60 deg"})).out,
              degrees.out);
    EXPECT_NE(degrees.out.find("\"bias-angle\": 30,"), std::string::npos) << degrees.out;
    // A turned current and a decay length under two cells.
    const ChildResult both =
        RunCli(With(metrics, {"--current-angle", "45", "--stripe-ratio", "20"}));
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(Lines(both.err).size(), 1u) << both.err;
    const ChildResult short_decay = RunCli(With(metrics, {"--decay-length", "0.4"}));
    ASSERT_EQ(short_decay.status, 0);
    EXPECT_EQ(short_decay.err,
              "velmorin-cli: warning: --decay-length 0.4 µm is under two cells of 0.25 µm: the "
              "mesh does not resolve how far the edges reach; a smaller --cell does\n");
}

// What a design file gives is named as its key, with the file; what an
// option gives, as the option.
TEST(CliPhysical, ARefusalNamesADesignFilesKeyAsTheKey) {
    velmorin_test::ScratchDir scratch;
    const fs::path file = scratch.path() / "design.json";
    std::ofstream(file) << R"({"cell": 1.5})";
    const ChildResult by_file = RunCli({"metrics", "--design", file.string()});
    EXPECT_EQ(by_file.status, 2);
    EXPECT_EQ(by_file.err, "velmorin-cli: --design '" + file.string() +
                               "': key 'cell' and --stripe-height: a cell of 1.5 µm is above half "
                               "the stripe height of 2 µm\n");
    const ChildResult overridden = RunCli({"metrics", "--design", file.string(), "--cell", "1.2"});
    EXPECT_EQ(overridden.err,
              "velmorin-cli: --cell and --stripe-height: a cell of 1.2 µm is above half the "
              "stripe height of 2 µm\n");
}

TEST(CliPhysical, DesignFileAndOptionsBesideItGiveTheDesignOfTheOptions) {
    velmorin_test::ScratchDir scratch;
    const fs::path file = scratch.path() / "design.json";
    std::ofstream(file) << R"({"cell": "250nm", "bias-angle": "30deg", "points": 5})";
    const ChildResult by_file =
        RunCli({"metrics", "--design", file.string(), "--thickness", "30", "--format", "csv"});
    const ChildResult by_options =
        RunCli({"metrics", "--cell", "0.25", "--bias-angle", "30deg", "--points", "5",
                "--thickness", "30nm", "--format", "csv"});
    ASSERT_EQ(by_file.status, 0) << by_file.err;
    EXPECT_EQ(by_file.out, by_options.out);
    const std::vector<std::string> lines = Lines(by_file.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Cells(lines[0]).size(), Cells(lines[1]).size());
    EXPECT_EQ(lines[0].rfind("track-width,stripe-height,thickness,", 0), 0u);
}

TEST(CliPhysical, PictureNamesAValueItCannotShowFromADesignFileByItsKey) {
    velmorin_test::ScratchDir scratch;
    const fs::path file = scratch.path() / "design.json";
    std::ofstream(file) << R"({"rows": 8})";
    const ChildResult r = RunCli(
        {"picture", "--design", file.string(), "--output", (scratch.path() / "p.png").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "velmorin-cli: rows 8 (from the design file) is not 16: the picture is drawn for "
              "16 x 32 grids only\n");
    EXPECT_FALSE(fs::exists(scratch.path() / "p.png"));
}

// A study of physical designs: each row is the metrics of its design, as
// metrics gives them, whatever the number of jobs.
TEST(CliPhysical, StudyOfPhysicalDesignsGivesEachDesignsMetricsRow) {
    velmorin_test::ScratchDir scratch;
    const fs::path file = scratch.path() / "study.csv";
    std::ofstream(file) << "track-width,stripe-height,cell,bias-angle,points\n"
                           "2um,1um,0.1um,30deg,5\n"
                           "2um,1um,100nm,0.5,5\n"
                           "2,1,0.1,60deg,3\n";
    const ChildResult one = RunCli({"study", file.string(), "--jobs", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(RunCli({"study", file.string(), "--jobs", "3"}).out, one.out);
    const std::vector<std::string> rows = Lines(one.out);
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::vector<std::string>> options = {
        {"--bias-angle", "30deg", "--points", "5"},
        {"--bias-angle", "0.5", "--points", "5"},
        {"--bias-angle", "60deg", "--points", "3"}};
    for (std::size_t i = 0; i < options.size(); ++i) {
        std::vector<std::string> words = {"metrics", "--format",        "csv", "--track-width",
                                          "2",       "--stripe-height", "1",   "--cell",
                                          "0.1"};
        words.insert(words.end(), options[i].begin(), options[i].end());
        const std::vector<std::string> metrics = Lines(RunCli(words).out);
        ASSERT_EQ(metrics.size(), 2u);
        if (i == 0) {
            EXPECT_EQ(rows[0], "design," + metrics[0] + ",error");
        }
        EXPECT_EQ(rows[i + 1], std::to_string(i) + "," + metrics[1] + ",") << i;
    }
}

TEST(CliPhysical, ExactMetricsWithCurrentFlowNameTheirMethod) {
    const ChildResult r =
        RunCli({"metrics", "--resistance", "current", "--points", "3", "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out)[0].rfind("bias,rate,sweeps,rows,cols,base,amr,resistance,points,", 0),
              0u);
    EXPECT_NE(Lines(r.out)[1].find(",current,3,"), std::string::npos);
}

TEST(CliPhysical, ConvergeGivesEachFigureAtEachMeshWithItsOrder) {
    const ChildResult r = RunCli(With({"converge", "--points", "5", "--format", "json"}, kCoarse));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("cell_um": 0.25, "rows": 9, "cols": 17)"), std::string::npos);
    EXPECT_NE(r.out.find(R"("cell_um": 0.0625, "rows": 33, "cols": 65)"), std::string::npos);
    EXPECT_NE(r.out.find(R"("resistance_at_zero_ohm": {"values": [)"), std::string::npos);
    const ChildResult text = RunCli(With({"converge", "--points", "5"}, kCoarse));
    EXPECT_EQ(Lines(text.out)[0].rfind("cell (um)", 0), 0u);
}

struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* line;  // the whole message
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class CliPhysicalBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CliPhysicalBadInput, IsOneLineNamingTheOptionStatusTwoNothingWritten) {
    const ChildResult r = RunCli(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("velmorin-cli: ") + GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Words, CliPhysicalBadInput,
    ::testing::Values(
        BadInput{"UnknownUnit",
                 {"analyze", "--track-width", "4mm"},
                 "--track-width '4mm' is not a length above 0, in µm (or with um, µm or nm)"},
        BadInput{"AngleForALength",
                 {"metrics", "--thickness", "20deg"},
                 "--thickness '20deg' is not a length above 0, in nm (or with nm, um or µm)"},
        BadInput{"ZeroDecayLength",
                 {"sweep", "--decay-length", "0"},
                 "--decay-length '0' is not a length above 0, in µm (or with um, µm or nm)"},
        BadInput{"BothModels",
                 {"analyze", "--bias", "1", "--cell", "0.1"},
                 "--bias is a parameter of the exact model and --cell one of the physical model; "
                 "give parameters of one model"},
        BadInput{"CellAboveHalfTheHeight",
                 {"analyze", "--cell", "1.5"},
                 "--cell and --stripe-height: a cell of 1.5 µm is above half the stripe height "
                 "of 2 µm"},
        BadInput{"ExactFieldBelowZero",
                 {"analyze", "--field", "-0.5"},
                 "--field '-0.5' is outside 0 to 1"},
        BadInput{"PhysicalFieldAboveOne",
                 {"table", "--cell", "0.25", "--field", "1.5"},
                 "--field '1.5' is outside -1 to 1"},
        BadInput{"ExactSweepBelowZero", {"sweep", "--from", "-1"}, "--from '-1' is outside 0 to 1"},
        BadInput{"MethodUnknown",
                 {"metrics", "--resistance", "exact"},
                 "--resistance 'exact' is not one of bounds or current"},
        BadInput{"ConvergeOfTheExactModel",
                 {"converge", "--bias", "1"},
                 "unknown option '--bias' for converge; usage: velmorin-cli converge "
                 "[physical model options] [micromagnetic model options] [--window W] "
                 "[--resistance METHOD] [--points N] [--design FILE] [--levels N] "
                 "[--format FORMAT]"},
        BadInput{"ConvergeTooFine",
                 {"converge", "--cell", "0.01", "--levels", "8"},
                 "--levels 8: the finest mesh, 25601 x 51201 nodes, has more than 4096 cells "
                 "along a side; fewer levels or a larger --cell fit"},
        BadInput{"MissingDesignFile",
                 {"analyze", "--design", "/nonexistent/d.json"},
                 "--design '/nonexistent/d.json' cannot be opened: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

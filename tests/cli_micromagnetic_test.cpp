// velmorin-cli with micromagnetic designs, run as a user runs it: a loop's
// sweep in field units, its figures, a study and a mesh study of them, and
// one-line refusals of what does not go together.
#include <gtest/gtest.h>

#include <cmath>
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

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');)
        cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

// A 400 x 100 nm element of 16 x 4 cells, biased along the track: every
// curve here takes a few milliseconds.
const std::vector<std::string> kSmall{"--track-width", "400nm", "--stripe-height", "100nm",
                                      "--thickness",   "5nm",   "--cell",          "25nm",
                                      "--bias-field",  "20,0"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(CliMicromagnetic, SweepRunsBothBranchesInFieldUnits) {
    const ChildResult r = RunCli(
        With({"sweep", "--from", "-5", "--to", "62.83185307179586 Oe", "--points", "3"}, kSmall));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u + 6);
    EXPECT_EQ(lines[0],
              "field_ka_m,branch,resistance_ohm,delta_r_percent,mx,my,mz,energy_j,settled");
    const double fields[] = {-5, 0, 5, 5, 0, -5};
    for (std::size_t k = 0; k < 6; ++k) {
        const std::vector<std::string> cells = Cells(lines[k + 1]);
        ASSERT_EQ(cells.size(), 9u) << lines[k + 1];
        EXPECT_NEAR(std::stod(cells[0]), fields[k], 1e-12) << k;
        EXPECT_EQ(cells[1], k < 3 ? "up" : "down");
        EXPECT_GT(std::stod(cells[2]), 0);
        EXPECT_EQ(cells[8], "1");
    }
    // The turning point's state is the second branch's first.
    EXPECT_EQ(Cells(lines[3]).at(2), Cells(lines[4]).at(2));
    const ChildResult up = RunCli(With({"sweep", "--points", "4", "--branches", "up"}, kSmall));
    ASSERT_EQ(up.status, 0) << up.err;
    const std::vector<std::string> rows = Lines(up.out);
    ASSERT_EQ(rows.size(), 1u + 4);
    EXPECT_EQ(Cells(rows[1]).at(0), "-20");
    EXPECT_EQ(Cells(rows[4]).at(0), "20");
}

TEST(CliMicromagnetic, MetricsInFieldUnitsAsJsonAndCsv) {
    const ChildResult json = RunCli(
        With({"metrics", "--points", "5", "--from", "-10", "--to", "10", "--current-angle", "45"},
             kSmall));
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* key : {"\"ms\": 800", "\"bias-field\": \"20 0 0\"", "\"branches\": \"both\"",
                            "\"sensitivity_at_zero_ohm_per_ka_m\": ", "\"coercivity_up_ka_m\": ",
                            "\"hysteresis_percent\": ", "\"unsettled_points\": 0"})
        EXPECT_NE(json.out.find(key), std::string::npos) << key;
    EXPECT_EQ(json.out.find("window"), std::string::npos);
    const ChildResult csv = RunCli(With({"metrics", "--format", "csv", "--points", "5", "--from",
                                         "-10", "--to", "10", "--current-angle", "45"},
                                        kSmall));
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Cells(lines[0]).size(), Cells(lines[1]).size());
    // With 45 degree poles the slope at zero is well away from 0.
    const std::vector<std::string> names = Cells(lines[0]);
    const std::vector<std::string> values = Cells(lines[1]);
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (names[c] == "sensitivity_at_zero_ohm_per_ka_m") {
            EXPECT_GT(std::fabs(std::stod(values[c])), 1e-3);
        }
    }
}

// A study of micromagnetic designs: each row is the metrics of its design,
// as metrics gives them, whatever the number of jobs.
TEST(CliMicromagnetic, StudyRowsAreTheDesignsMetrics) {
    velmorin_test::ScratchDir scratch;
    const fs::path file = scratch.path() / "study.csv";
    std::ofstream(file) << "track-width,stripe-height,thickness,cell,bias-field,hard-bias,points\n"
                           "400nm,100nm,5nm,25nm,20 0,0,3\n"
                           "400nm,100nm,5nm,25nm,0 0,600,3\n";
    const ChildResult one = RunCli({"study", file.string(), "--jobs", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(RunCli({"study", file.string(), "--jobs", "2"}).out, one.out);
    const std::vector<std::string> rows = Lines(one.out);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> small{"--track-width", "400nm", "--stripe-height", "100nm",
                                         "--thickness",   "5nm",   "--cell",          "25nm",
                                         "--points",      "3",     "--format",        "csv"};
    const std::vector<std::string> metrics =
        Lines(RunCli(With({"metrics", "--bias-field", "20 0"}, small)).out);
    ASSERT_EQ(metrics.size(), 2u);
    EXPECT_EQ(rows[0], "design," + metrics[0] + ",error");
    EXPECT_EQ(rows[1], "0," + metrics[1] + ",");
    const std::vector<std::string> magnets =
        Lines(RunCli(With({"metrics", "--hard-bias", "600"}, small)).out);
    EXPECT_EQ(rows[2], "1," + magnets.at(1) + ",");

    // In two shards, merged: the whole study.
    std::vector<std::string> merge{"study", "--merge"};
    for (const char* shard : {"1/2", "0/2"}) {
        const fs::path part = scratch.path() / (std::string("part") + shard[0] + ".csv");
        const ChildResult r =
            RunCli({"study", file.string(), "--shard", shard, "--output", part.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        merge.push_back(part.string());
    }
    const ChildResult merged = RunCli(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, one.out);
}

TEST(CliMicromagnetic, ConvergeCountsCellsAndGivesOrders) {
    const ChildResult text = RunCli(With({"converge", "--points", "3", "--branches", "up", "--from",
                                          "-4", "--to", "4", "--current-angle", "45"},
                                         kSmall));
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("cell (um)", 0), 0u);
    EXPECT_EQ(lines[1].rfind("cells", 0), 0u);
    EXPECT_NE(lines[1].find("4 x 16"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("16 x 64"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("resistance_at_zero_ohm", 0), 0u);
    const ChildResult json =
        RunCli(With({"converge", "--format", "json", "--points", "3", "--branches", "up", "--from",
                     "-4", "--to", "4", "--current-angle", "45"},
                    kSmall));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"cells_x\": 64, \"cells_y\": 16"), std::string::npos) << json.out;
}

struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* line;  // stderr, after "velmorin-cli: "
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class CliMicromagneticBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CliMicromagneticBadInput, IsOneLineStatusTwoNothingWritten) {
    velmorin_test::ScratchDir scratch;
    std::ofstream(scratch.path() / "magnetic.json") << R"({"ms": 800})";
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg == "@") arg = (scratch.path() / "magnetic.json").string();
    }
    const ChildResult r = RunCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("velmorin-cli: ") + GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Words, CliMicromagneticBadInput,
    ::testing::Values(
        BadInput{"AnalyzeOfAMicromagneticDesignFile",
                 {"analyze", "--design", "@"},
                 "a micromagnetic design's state follows the path of its field, so it runs as a "
                 "curve: sweep, metrics, converge and study take it"},
        BadInput{"WithAPhysicalParameter",
                 {"sweep", "--ms", "800", "--bias-angle", "30deg"},
                 "--bias-angle is a parameter of the physical model and --ms one of the "
                 "micromagnetic model; give parameters of one model"},
        BadInput{"BoundsResistance",
                 {"metrics", "--hard-bias", "500", "--resistance", "bounds"},
                 "--resistance bounds: the micromagnetic model's resistance is the current flow "
                 "through its cells"},
        BadInput{"ABiasOfOneNumber",
                 {"sweep", "--bias-field", "5"},
                 "--bias-field '5' is not a field vector x,y or x,y,z in kA/m (or with A/m, kA/m, "
                 "Oe, mT or T)"},
        BadInput{"AFieldInGauss",
                 {"sweep", "--ms", "800", "--from", "5 G"},
                 "--from '5 G' is not a field in kA/m (or with A/m, kA/m, Oe, mT or T)"},
        BadInput{"MetricsAwayFromZero",
                 {"metrics", "--ms", "800", "--from", "5", "--to", "10"},
                 "--from and --to: the figures are read at zero field, and 5 to 10 kA/m does not "
                 "reach it"},
        BadInput{"ConvergeTooFine",
                 {"converge", "--ms", "800", "--cell", "10nm", "--levels", "5"},
                 "--levels 5: the finest mesh, 6400 x 3200 cells, has more than 4096 cells "
                 "along a side; fewer levels or a larger --cell fit"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

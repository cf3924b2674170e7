// velmorin-cli relax, evolve and loop, run as a user runs them: a state
// relaxed and written, evolved from its file, a loop's states read back by
// velmorin-cli resistance with the loop's own table, and one-line refusals
// that write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "export/data_table.h"
#include "export/ovf_reader.h"
#include "tests/child_process.h"
#include "tests/scratch_dir.h"

namespace velmorin {
namespace {

using velmorin_test::ChildResult;

ChildResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORIN_CLI);
    velmorin_test::ChildOptions options;
    options.set_environment.push_back("LC_ALL=C.UTF-8");
    ChildResult r = velmorin_test::RunChild(args, options);
    EXPECT_FALSE(r.timed_out) << "velmorin-cli did not end";
    return r;
}

// Standard problem 4's film on a coarse mesh.
std::vector<std::string> Film(std::vector<std::string> words) {
    for (const char* w : {"--track-width", "500nm", "--stripe-height", "125nm", "--thickness",
                          "3nm", "--cells", "32,8"})
        words.push_back(w);
    return words;
}

DataTable TableOf(const std::string& text) {
    const Checked<DataTable> table = DataTableFromText(text);
    EXPECT_TRUE(table.ok()) << table.Reason() << "\n" << text;
    return table.ok() ? table.Value() : DataTable{};
}

std::size_t Column(const DataTable& t, const std::string& name) {
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        if (t.columns[c] == name) return c;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

class CliMagnetics : public testing::Test {
  protected:
    velmorin_test::ScratchDir dir_;
};

// The S-state relaxed and written; evolved from that file in field 1 with
// a row and a snapshot every 5 ps; the rows at their times, the last state
// the table's last row.
TEST_F(CliMagnetics, RelaxedStateEvolvesFromItsFile) {
    const std::string state = dir_.Path("s.ovf");
    const ChildResult relax =
        RunCli(Film({"relax", "--initial", "1,0.1,0", "--state", state, "--data", "binary"}));
    ASSERT_EQ(relax.status, 0) << relax.err;
    const DataTable relaxed = TableOf(relax.out);
    ASSERT_EQ(relaxed.Rows(), 1u);
    EXPECT_EQ(relaxed.At(0, Column(relaxed, "settled ()")), 1);
    EXPECT_GT(relaxed.At(0, Column(relaxed, "mx ()")), 0.9);
    const Checked<OvfField> file = ReadOvfFile(state);
    ASSERT_TRUE(file.ok()) << file.Reason();
    EXPECT_EQ(file.Value().representation, OvfRepresentation::kBinary8);
    EXPECT_EQ(file.Value().nodes, (std::array<int, 3>{32, 8, 1}));

    const std::string last = dir_.Path("last.ovf");
    const ChildResult evolve =
        RunCli(Film({"evolve", "--start", state, "--field", "-24.6,4.3,0 mT", "--time", "20ps",
                     "--every", "5 ps", "--snapshots", dir_.Path("m"), "--state", last}));
    ASSERT_EQ(evolve.status, 0) << evolve.err;
    const DataTable dynamics = TableOf(evolve.out);
    ASSERT_EQ(dynamics.Rows(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(dynamics.At(k, 0), k == 4 ? 2e-11 : 5e-12 * static_cast<double>(k));
        EXPECT_TRUE(std::filesystem::exists(dir_.Path("m00000" + std::to_string(k) + ".ovf")));
    }
    EXPECT_NEAR(dynamics.At(0, Column(dynamics, "mx ()")), relaxed.At(0, Column(relaxed, "mx ()")),
                1e-14);
    EXPECT_NEAR(dynamics.At(0, Column(dynamics, "B_extx (T)")), -24.6e-3, 1e-15);
    // The state turns toward the field.
    EXPECT_LT(dynamics.At(4, Column(dynamics, "mx ()")), dynamics.At(0, Column(dynamics, "mx ()")));
    const Checked<OvfField> end = ReadOvfFile(last);
    ASSERT_TRUE(end.ok()) << end.Reason();
    double mean_x = 0;
    for (std::size_t i = 0; i < 256; ++i)
        mean_x += end.Value().values[3 * i] / 256;
    EXPECT_NEAR(mean_x, dynamics.At(4, Column(dynamics, "mx ()")), 1e-12);
}

// A loop up and down: a row a field on each branch; its states, with the
// loop's table, are what velmorin-cli resistance takes.
TEST_F(CliMagnetics, LoopStatesGoToResistanceWithTheirTable) {
    const std::string table = dir_.Path("loop.txt");
    const ChildResult loop =
        RunCli(Film({"loop", "--from", "-100", "--to", "100", "--points", "5", "--direction", "88",
                     "--states", dir_.Path("p"), "--output", table}));
    ASSERT_EQ(loop.status, 0) << loop.err;
    const Checked<DataTable> read = ReadDataTable(table);
    ASSERT_TRUE(read.ok()) << read.Reason();
    const DataTable& t = read.Value();
    ASSERT_EQ(t.Rows(), 9u);
    const double h[] = {-100e3, -50e3, 0, 50e3, 100e3, 50e3, 0, -50e3, -100e3};
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_DOUBLE_EQ(t.At(k, Column(t, "H (A/m)")), h[k]);
        EXPECT_EQ(t.At(k, Column(t, "branch ()")), k <= 4 ? 1 : -1);
        EXPECT_EQ(t.At(k, Column(t, "settled ()")), 1);
    }
    // Nearly across the track (2 deg off the film's axis of symmetry, which
    // a symmetric state could not leave): turned along the field at either
    // end, along the track between.
    EXPECT_LT(t.At(0, Column(t, "my ()")), -0.9);
    EXPECT_GT(t.At(4, Column(t, "my ()")), 0.9);
    EXPECT_GT(std::fabs(t.At(2, Column(t, "mx ()"))), 0.9) << "along the track at zero field";

    std::vector<std::string> words{"resistance"};
    for (int k = 0; k < 9; ++k)
        words.push_back(dir_.Path("p00000" + std::to_string(k) + ".ovf"));
    words.insert(words.end(), {"--table", table});
    const ChildResult resistance = RunCli(words);
    ASSERT_EQ(resistance.status, 0) << resistance.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(resistance.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    ASSERT_EQ(rows.size(), 10u) << resistance.out;
    // The field from the table's B_exty (T); along the track at zero field
    // (the shape's easy axis) the resistance is above that across it.
    EXPECT_NEAR(
        std::stod(rows[1][1]),
        -100e3 * std::sin(88 * 3.14159265358979323846 / 180) * 4e-7 * 3.14159265358979323846,
        1e-15);
    EXPECT_GT(std::stod(rows[3][2]), std::stod(rows[1][2]));
}

struct Refused {
    const char* name;
    std::vector<std::string> words;
    const char* message;
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class CliMagneticsRefusal : public testing::TestWithParam<Refused> {
  protected:
    velmorin_test::ScratchDir dir_;
};

// Bad input: status 2, one line naming the option, no output written.
TEST_P(CliMagneticsRefusal, OneLineAndNothingWritten) {
    std::vector<std::string> words = GetParam().words;
    const std::string other = dir_.File("other.ovf",
                                        "# OOMMF OVF 2.0\n# Segment count: 1\n# Begin: Segment\n"
                                        "# Begin: Header\n# meshunit: m\n# meshtype: rectangular\n"
                                        "# xbase: 0\n# ybase: 0\n# zbase: 0\n# xstepsize: 1e-9\n"
                                        "# ystepsize: 1e-9\n# zstepsize: 1e-9\n# xnodes: 1\n"
                                        "# ynodes: 1\n# znodes: 1\n# valuedim: 3\n# End: Header\n"
                                        "# Begin: Data Text\n1 0 0\n# End: Data Text\n"
                                        "# End: Segment\n");
    for (std::string& w : words) {
        if (w == "OTHER") w = other;
    }
    const std::string output = dir_.Path("out.txt");
    words.insert(words.end(), {"--output", output});
    const ChildResult r = RunCli(words);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.err.find("velmorin-cli: "), 0u) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    Options, CliMagneticsRefusal,
    testing::Values(
        Refused{"Ms", {"relax", "--ms", "0"}, "--ms '0' is not a magnetization above 0"},
        Refused{"Exchange", {"loop", "--exchange", "-1"}, "--exchange '-1' is not"},
        Refused{"Damping", {"evolve", "--time", "1ps", "--damping", "-0.5"}, "--damping '-0.5'"},
        Refused{"Time", {"evolve", "--time", "0"}, "--time '0' is not a time above 0"},
        Refused{"NoTime", {"evolve"}, "--time is required"},
        Refused{"Every", {"evolve", "--time", "1ns", "--every", "1fs"}, "more than the 1000000"},
        Refused{"Cells", {"relax", "--cells", "0,5"}, "--cells '0,5'"},
        Refused{"BothCells", {"relax", "--cell", "1", "--cells", "2,2"}, "--cell and --cells"},
        Refused{"Limits", {"relax", "--cell", "0.1nm"}, "more than the engine takes"},
        Refused{"Budget", {"loop", "--cells", "4000,4000"}, "more than the budget"},
        Refused{"Direction", {"relax", "--field", "10"}, "without a direction"},
        Refused{"SameField", {"loop", "--from", "5", "--to", "5 kA/m"}, "the same field"},
        Refused{"OtherMesh", {"relax", "--start", "OTHER"}, "--start"},
        Refused{"StartAndInitial",
                {"relax", "--start", "OTHER", "--initial", "0"},
                "--start and --initial"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmorin

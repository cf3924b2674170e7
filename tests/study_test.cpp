#include "study/study.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <functional>
#include <new>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/number_text.h"
#include "support/resource_pool.h"

namespace velmorin {
namespace {

// The study of a text into `study`, and "" or the reason it is refused.
std::string ParseInto(std::string_view text, Study& study) {
    Checked<Study> parsed = ParseStudy(text);
    if (parsed.ok()) study = parsed.Value();
    return parsed.Reason();
}

TEST(ParseStudy, ReadsNamedColumnsAndKeepsTheDefaultsOfTheOthers) {
    Study study;
    ASSERT_EQ(ParseInto("\xef\xbb\xbfrate, bias ,points\r\n"
                        "0.02,0.9,11\r\n"
                        "\r\n"
                        "  \t\n"
                        "0.5,\t1 , 3\n"
                        "1,-2,2",
                        study),
              "");
    ASSERT_EQ(study.designs.size(), 3u);
    SensorDesign first;
    first.exact.rate = 0.02f;
    first.exact.bias = 0.9f;
    first.points = 11;
    EXPECT_EQ(study.model, Model::kExact);
    EXPECT_EQ(study.designs[0], first);
    EXPECT_EQ(study.designs[1].exact.rate, 0.5f);
    EXPECT_EQ(study.designs[1].exact.sweeps, kSweeps);
    EXPECT_EQ(study.designs[2].exact.bias, -2.0f);
    EXPECT_EQ(study.designs[2].points, 2);

    ASSERT_EQ(ParseInto("rows,cols\n", study), "");
    EXPECT_TRUE(study.designs.empty());
}

// The columns a study file may name, as its refusal lists them.
#define kAllParameters                                                                        \
    "bias, rate, sweeps, rows, cols, base, amr, track-width, stripe-height, thickness, "      \
    "decay-length, bias-angle, max-angle, resistivity, amr-ratio, cell, current-angle, "      \
    "stripe-angle, stripe-pitch, stripe-width, stripe-ratio, ms, exchange, anisotropy, "      \
    "easy-axis, damping, field-angle, field-decay, bias-field, hard-bias, hard-bias-length, " \
    "hard-bias-gap, from, to, branches, window, resistance, points"
#define kBridgeParameters "supply, mismatch, temperature, hooge, carriers, tcr, amr-tc, curie"

TEST(ParseStudy, APhysicalColumnMakesEveryDesignPhysicalWithItsUnits) {
    Study study;
    ASSERT_EQ(ParseInto("track-width,cell,bias-angle,resistance\n"
                        "2um,100nm,30deg,bounds\n"
                        "2,0.1,0.5,current\n",
                        study),
              "");
    EXPECT_EQ(study.model, Model::kPhysical);
    ASSERT_EQ(study.designs.size(), 2u);
    for (const SensorDesign& d : study.designs) {
        EXPECT_EQ(d.model, Model::kPhysical);
        EXPECT_EQ(d.physical.track_width_um, 2.0);
        EXPECT_EQ(d.physical.cell_um, 0.1);
    }
    EXPECT_EQ(study.designs[0].physical.bias_angle_deg, 30);
    EXPECT_EQ(study.designs[0].Method(), ResistanceMethod::kBounds);
    EXPECT_EQ(study.designs[1].Method(), ResistanceMethod::kCurrent);
    EXPECT_EQ(StudyCsvHeader(study),
              "design," + SensorMetricsCsvHeader(study.designs[0]) + ",error\n");

    // Without a design, the header is the model's all the same.
    ASSERT_EQ(ParseInto("stripe-height\n", study), "");
    EXPECT_EQ(StudyCsvHeader(study).rfind("design,track-width,stripe-height,", 0), 0u);
}

struct BadStudy {
    const char* name;
    const char* text;
    const char* error;
};

class ParseStudyRejects : public ::testing::TestWithParam<BadStudy> {};

TEST_P(ParseStudyRejects, NamingLineAndColumn) {
    Study study;
    study.designs.resize(1);
    EXPECT_EQ(ParseInto(GetParam().text, study), GetParam().error);
    EXPECT_EQ(study.designs.size(), 1u);  // untouched
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParseStudyRejects,
    ::testing::Values(
        BadStudy{"Empty", "", "line 1: no header naming run parameters"},
        BadStudy{"OnlyBlankLines", "\n \n", "line 1: no header naming run parameters"},
        BadStudy{"UnknownColumn", "bias,field\n1,0.5\n",
                 "line 1, column 2: 'field' is not a run parameter (" kAllParameters
                 ") nor one of the bridge (" kBridgeParameters ")"},
        BadStudy{"UpperCase", "Bias\n",
                 "line 1, column 1: 'Bias' is not a run parameter (" kAllParameters
                 ") nor one of the bridge (" kBridgeParameters ")"},
        BadStudy{"NamedTwice", "rows,cols,rows\n", "line 1, column 3: 'rows' is named twice"},
        BadStudy{"BadValue", "bias,rate\n1,0.5\n\n1,1.5\n",
                 "line 4, column 2 (rate): '1.5' is outside 0 to 1"},
        BadStudy{"NotANumber", "sweeps\n40l\n",
                 "line 2, column 1 (sweeps): '40l' is not a "
                 "whole number"},
        BadStudy{"Quoted", "bias\n\"1\"\n",
                 "line 2, column 1 (bias): '\"1\"' is not a decimal number"},
        BadStudy{"Control", "bias\n1\x07\n",
                 "line 2, column 1 (bias): '1\\x07' is not a decimal number"},
        BadStudy{"EmptyValue", "bias,rate\n1,\n", "line 2, column 2 (rate): empty value"},
        BadStudy{"MissingValue", "bias,rate,rows\n1,0.5\n",
                 "line 2, column 3 (rows): missing value"},
        BadStudy{"MoreValues", "bias,rate\n1,0.5,7\n",
                 "line 2, column 3: more values than the 2 columns of the header"},
        BadStudy{"NegativeResistivity", "amr,rows,base\n-2,5,1\n",
                 "line 2, column 1 (amr): base + amr is 1 + -2, not above 0"},
        BadStudy{"BothModels", "bias,cell\n1,0.1\n",
                 "line 1: 'bias' is a parameter of the exact model and 'cell' one of the "
                 "physical model; name parameters of one model"},
        BadStudy{"PhysicalUnit", "cell,bias-angle\n0.1um,30deg\n0.1um,30K\n",
                 "line 3, column 2 (bias-angle): '30K' is not an angle in degrees (or with deg or "
                 "rad)"},
        BadStudy{"PhysicalAcrossParameters", "cell,stripe-height\n0.1,1\n600nm,1\n",
                 "line 3: cell and stripe-height: a cell of 0.6 µm is above half the stripe "
                 "height of 1 µm"},
        BadStudy{"ZeroBase", "rows,base\n5,0.001\n5,0.0\n",
                 "line 3, column 2 (base): '0.0' is not above 0"},
        // A bridge's columns: its elements cannot be the exact model's, and
        // its values are read and checked as the bridge command reads them.
        BadStudy{"BridgeOfTheExactModel", "supply,rows\n5,7\n",
                 "line 1, column 2: 'rows' is a parameter of the exact model, and the bridge is "
                 "made of elements of the physical or the micromagnetic model"},
        BadStudy{
            "BridgeValue", "cell,supply\n0.25,0V\n",
            "line 2, column 2 (supply): '0V' is not a voltage above 0, in V (or with V or mV)"},
        BadStudy{"BridgeBeyondCurie", "supply,temperature\n5,300\n5,600C\n",
                 "line 3: temperature: 873.15 K is beyond the Curie temperature of 850 K (curie)"},
        BadStudy{"BridgeNamedTwice", "supply,cell,supply\n",
                 "line 1, column 3: 'supply' is named twice"},
        BadStudy{"LaterLineOfManyGood", "points\n2\n3\n4\n1\n",
                 "line 5, column 1 (points): '1' is outside 2 to 10001"},
        // A second byte order mark is part of the first name, and shown.
        BadStudy{"DoubledByteOrderMark",
                 "\xef\xbb\xbf\xef\xbb\xbf"
                 "bias\n1\n",
                 "line 1, column 1: '\\xef\\xbb\\xbf"
                 "bias' is not a run parameter (" kAllParameters
                 ") nor one of the bridge (" kBridgeParameters ")"},
        // An echoed field shows at most 60 characters.
        BadStudy{
            "LongField", "bias\n1234567890123456789012345678901234567890123456789012345678901x\n",
            "line 2, column 1 (bias): '123456789012345678901234567890123456789012345678901234567890"
            "\u2026' is not a decimal number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A line longer than the limit is refused where it passes the limit, in the
// header as in a design, however little it holds.
TEST(ParseStudy, RefusesALineLongerThanTheLimitNamingWhereItPassesIt) {
    const std::string limit = std::to_string(kMaxStudyLineBytes);
    const std::string spaces(kMaxStudyLineBytes, ' ');
    Study study;
    EXPECT_EQ(
        ParseInto("bias,rate" + spaces + "\n", study),
        "line 1, column 2: the line is longer than " + limit + " bytes, the most a line may hold");
    EXPECT_EQ(ParseInto("bias,rate\n\n1," + spaces + "0.5\n", study),
              "line 3, column 2 (rate): the line is longer than " + limit +
                  " bytes, the most a line may hold");
    EXPECT_EQ(ParseInto("bias\n" + std::string(kMaxStudyLineBytes - 1, ' ') + "1\r\n", study), "");
}

struct ShardCase {
    const char* text;
    const char* error;  // "" when accepted
    int index;
    int count;
};

class Shards : public ::testing::TestWithParam<ShardCase> {};

TEST_P(Shards, ParseAsKOverN) {
    Shard shard{5, 9};
    const ShardCase& c = GetParam();
    EXPECT_EQ(ParseShard(c.text).Into(shard).Reason(), c.error);
    EXPECT_EQ(shard.index, c.index);
    EXPECT_EQ(shard.count, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Shards,
    ::testing::Values(ShardCase{"0/1", "", 0, 1}, ShardCase{"2/3", "", 2, 3},
                      ShardCase{"+0/+2", "", 0, 2}, ShardCase{"-0/2", "", 0, 2},
                      ShardCase{"0/2147483647", "", 0, 2147483647},
                      ShardCase{"3/3", "has K = 3, not below N = 3", 5, 9},
                      ShardCase{"0/0", "has N = 0; N must be at least 1", 5, 9},
                      ShardCase{"0/-2", "has N = -2; N must be at least 1", 5, 9},
                      ShardCase{"0/-99999999999", "has N below 1; N must be at least 1", 5, 9},
                      ShardCase{"1/99999999999", "has N above the limit of 2147483647", 5, 9},
                      ShardCase{"-1/2", "has K = -1, below 0", 5, 9},
                      ShardCase{"-99999999999/2", "has K below 0", 5, 9},
                      ShardCase{"99999999999/2", "has K above 2147483647, not below N = 2", 5, 9},
                      ShardCase{"1", "is not K/N, two whole numbers", 5, 9},
                      ShardCase{"1/x", "is not K/N, two whole numbers", 5, 9},
                      ShardCase{"1/+", "is not K/N, two whole numbers", 5, 9},
                      ShardCase{"1/2/3", "is not K/N, two whole numbers", 5, 9}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ShardDesigns, ShardsSplitTheDesignsWithoutOverlap) {
    EXPECT_EQ(ShardDesigns(7, {1, 3}), (std::vector<std::size_t>{1, 4}));
    EXPECT_EQ(ShardDesigns(2, {2, 3}), std::vector<std::size_t>{});
    for (const int count : {1, 2, 3, 5, 13}) {
        std::vector<std::size_t> all;
        for (int k = 0; k < count; ++k) {
            const std::vector<std::size_t> part = ShardDesigns(11, {k, count});
            all.insert(all.end(), part.begin(), part.end());
        }
        std::sort(all.begin(), all.end());
        std::vector<std::size_t> expected(11);
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        EXPECT_EQ(all, expected) << count;
    }
}

// Small real designs, varied so that they take different times.
Study SmallStudy() {
    std::string text = "rows,cols,sweeps,bias,points\n";
    for (int i = 0; i < 24; ++i) {
        text += std::to_string(3 + i % 5) + "," + std::to_string(3 + (i * 7) % 11) + "," +
                std::to_string(1 + 2 * (i % 9)) + "," + std::to_string(i % 4) + ".25," +
                std::to_string(2 + i % 6) + "\n";
    }
    Study study;
    EXPECT_EQ(ParseInto(text, study), "");
    return study;
}

std::string RunToText(const Study& study, int jobs, Shard shard = {},
                      const DesignRunner& runner = StudyMetrics) {
    std::string out = StudyCsvHeader(study);
    StudyRun run;
    run.jobs = jobs;
    run.shard = shard;
    run.run = runner;
    run.write = [&](std::string_view row) {
        out += row;
        return true;
    };
    EXPECT_TRUE(RunStudy(study, run));
    return out;
}

TEST(RunStudy, OutputIsTheSameBytesWhateverTheNumberOfThreads) {
    const Study study = SmallStudy();
    const std::string one = RunToText(study, 1);
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 25);
    EXPECT_EQ(one.substr(0, one.find('\n') + 1), StudyCsvHeader(study));
    for (const int jobs : {2, 3, 8, 64})
        EXPECT_EQ(RunToText(study, jobs), one) << jobs;

    // Each row is the design's own metrics.
    std::istringstream lines(one);
    std::string line;
    std::getline(lines, line);
    for (std::size_t i = 0; std::getline(lines, line); ++i) {
        const DesignCase d = study.designs[i].ExactCase();
        EXPECT_EQ(line, std::to_string(i) + "," + ParameterCsvCells(d) + "," +
                            FigureCsvCells(DesignMetrics(d)) + ",")
            << i;
    }
}

// Physical designs share the study's cores with their curves' chunks, the
// last designs taking the cores the others give back: the same bytes on any
// number of jobs.
TEST(RunStudy, PhysicalOutputIsTheSameBytesWhateverTheNumberOfJobs) {
    std::string text = "track-width,bias-angle,cell,points\n";
    for (int i = 0; i < 10; ++i) {
        text += std::to_string(3 + i % 3) + "um," + std::to_string(30 + 5 * i) + "deg," +
                (i % 2 == 0 ? "0.1um" : "0.125um") + ",21\n";
    }
    Study study;
    ASSERT_EQ(ParseInto(text, study), "");
    ASSERT_EQ(study.model, Model::kPhysical);
    const std::string one = RunToText(study, 1);
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 11);
    for (const int jobs : {3, 8})
        EXPECT_EQ(RunToText(study, jobs), one) << jobs;
}

// A study's jobs, a command's --jobs and the process's pool default to the
// cores the process may run on (taskset, a cpuset, a batch system's
// allocation), not every core of the machine.
TEST(MachineCores, AreTheCoresTheThreadMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(MachineCores(), CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    int on_one = 0;
    std::jthread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) on_one = MachineCores();
    }).join();
    EXPECT_EQ(on_one, 1);
}

// The designs start longest first by their estimated work (ties in design
// order), so that a study's last designs are short; the rows stay in design
// order.
TEST(RunStudy, StartsTheLongestDesignsFirst) {
    Study study;
    ASSERT_EQ(ParseInto("rows,cols,sweeps\n3,3,1\n40,40,101\n3,3,1\n20,20,101\n", study), "");
    std::vector<std::size_t> started;
    const DesignRunner record = [&](const SensorDesign& d) {
        started.push_back(static_cast<std::size_t>(&d - study.designs.data()));
        return StudyMetrics(d);
    };
    std::istringstream lines(RunToText(study, 1, {}, record));
    EXPECT_EQ(started, (std::vector<std::size_t>{1, 3, 0, 2}));
    std::string line;
    std::getline(lines, line);
    for (int i = 0; std::getline(lines, line); ++i)
        EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(i));
}

TEST(RunStudy, ShardsTogetherAreTheWholeStudy) {
    const Study study = SmallStudy();
    const std::string whole = RunToText(study, 2);
    std::vector<std::pair<std::size_t, std::string>> rows;
    for (int k = 0; k < 5; ++k) {
        std::istringstream lines(RunToText(study, 1 + k % 2, {k, 5}));
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line + "\n", StudyCsvHeader(study));
        while (std::getline(lines, line))
            rows.emplace_back(std::stoul(line.substr(0, line.find(','))), line + "\n");
    }
    std::sort(rows.begin(), rows.end());
    std::string merged = StudyCsvHeader(study);
    for (const auto& [index, row] : rows)
        merged += row;
    EXPECT_EQ(merged, whole);
}

TEST(RunStudy, ADesignThatFailsIsReportedInItsRowAndTheOthersGoOn) {
    const Study study = SmallStudy();
    const DesignRunner failing_second = [&](const SensorDesign& d) {
        if (&d == &study.designs[1]) throw DesignFault("its own check failed");
        return StudyMetrics(d);
    };
    const std::string out = RunToText(study, 2, {}, failing_second);
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line.back(), ',');  // design 0 ran
    std::getline(lines, line);
    EXPECT_EQ(line, "1," + ParameterCsvCells(study.designs[1].ExactCase()) +
                        ",,,,,,,,,,\"its own check failed\"");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25);
    EXPECT_EQ(RunToText(study, 1, {}, failing_second), out);
}

// A failure that is not the design's own (memory short, no thread, anything
// else the run throws) stops the study before a row is written, and names
// the design whatever the number of threads.
struct MachineryFailure {
    const char* name;
    void (*fail)();
};

void PrintTo(const MachineryFailure& c, std::ostream* os) {
    *os << c.name;
}

class StudyStoppedBy : public ::testing::TestWithParam<MachineryFailure> {};

TEST_P(StudyStoppedBy, AFailureOfTheMachineryNotTheDesign) {
    const Study study = SmallStudy();
    const DesignRunner failing = [&](const SensorDesign& d) {
        if (&d == &study.designs[13]) GetParam().fail();
        return StudyMetrics(d);
    };
    std::string first;
    for (const int jobs : {1, 2, 8, 16}) {
        std::size_t written = 0;
        StudyRun run;
        run.jobs = jobs;
        run.run = failing;
        run.write = [&](std::string_view) { return ++written > 0; };
        try {
            (void)RunStudy(study, run);
            ADD_FAILURE() << "the study went on with " << jobs << " jobs";
        } catch (const StudyStopped& stopped) {
            EXPECT_EQ(stopped.design, 13u);
            // Only std::bad_alloc is a want of memory, whatever a message says.
            EXPECT_EQ(stopped.OutOfMemory(), std::string_view(GetParam().name) == "OutOfMemory");
            if (first.empty()) first = stopped.what();
            EXPECT_EQ(stopped.what(), first) << jobs;
        }
        EXPECT_EQ(written, 0u) << jobs;
    }
    EXPECT_TRUE(first.starts_with("design 13: ")) << first;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StudyStoppedBy,
    ::testing::Values(MachineryFailure{"OutOfMemory", [] { throw std::bad_alloc(); }},
                      MachineryFailure{"NoThread",
                                       [] {
                                           throw std::system_error(std::make_error_code(
                                               std::errc::resource_unavailable_try_again));
                                       }},
                      MachineryFailure{"AnyOtherException",
                                       [] { throw std::runtime_error("not the design's fault"); }},
                      MachineryFailure{"WordsOfOutOfMemory",
                                       [] { throw std::runtime_error("grid: out of memory"); }},
                      MachineryFailure{"NoStdException", [] { throw 7; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StudyStopped, SaysWhatStoppedItInWords) {
    const Study study = SmallStudy();
    StudyRun run;
    run.write = [](std::string_view) { return true; };
    const auto stopped_by = [&](std::function<void()> fail) {
        run.run = [&](const SensorDesign& d) {
            if (&d == &study.designs[2]) fail();
            return StudyMetrics(d);
        };
        try {
            (void)RunStudy(study, run);
        } catch (const StudyStopped& stopped) {
            return std::string(stopped.what());
        }
        return std::string("not stopped");
    };
    EXPECT_EQ(stopped_by([] { throw std::bad_alloc(); }), "design 2: out of memory");
    EXPECT_EQ(stopped_by([] { throw std::runtime_error("a\x1b[2J"); }), "design 2: a\\x1b[2J");
    EXPECT_EQ(stopped_by([] { throw 7; }), "design 2: an exception that is not a std::exception");
}

TEST(StudyRow, QuotesTheReasonAsOneCell) {
    const DesignRunner quoting = [](const SensorDesign&) -> SensorMetrics {
        throw DesignFault("a \"b\", c\n");
    };
    EXPECT_EQ(StudyRow(7, SensorDesign{}, quoting),
              "7,1,0.01,401,16,32,1,0.01,101,,,,,,,,,,\"a \"\"b\"\", c\\x0a\"\n");
}

// A bridge study: the bridge's columns add each design's bridge, at the
// line's values, to its row, after the element's own figures.
TEST(RunStudy, ABridgesColumnsAddItsFiguresToEveryRow) {
    Study study;
    ASSERT_EQ(ParseInto("cell,points,supply,mismatch\n0.25,11,3.3,0.5\n0.25,11,5,0\n", study), "");
    ASSERT_TRUE(study.bridge);
    EXPECT_EQ(study.model, Model::kPhysical);  // without a physical column too
    ASSERT_EQ(study.bridges.size(), 2u);
    EXPECT_EQ(study.bridges[0].supply_v, 3.3);
    EXPECT_EQ(study.bridges[0].mismatch_percent, 0.5);
    EXPECT_EQ(study.bridges[1].temperature_k, 300);  // a default
    const std::string out = RunToText(study, 2);
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    const auto cells = [](const std::string& text) {
        std::vector<std::string> split;
        std::istringstream in(text);
        for (std::string cell; std::getline(in, cell, ',');)
            split.push_back(cell);
        if (text.ends_with(',')) split.emplace_back();
        return split;
    };
    const std::vector<std::string> header = cells(line);
    const auto column = [&](std::string_view name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    };
    ASSERT_LT(column("sensitivity_at_zero_mv_per_v_per_full_field"), header.size());
    EXPECT_LT(column("delta_r_percent"), column("supply"));
    EXPECT_EQ(header.back(), "error");
    for (std::size_t i = 0; std::getline(lines, line); ++i) {
        const std::vector<std::string> row = cells(line);
        ASSERT_EQ(row.size(), header.size()) << i;
        const BridgeResult bridge = RunBridge(study.designs[i], study.bridges[i]);
        EXPECT_EQ(row[column("sensitivity_at_zero_mv_per_v_per_full_field")],
                  ShortestText(bridge.figures.sensitivity_mv_per_v));
        EXPECT_EQ(row[column("power_mw")], ShortestText(bridge.figures.power_mw));
        EXPECT_EQ(row[column("supply")], i == 0 ? "3.3" : "5");
        EXPECT_EQ(row.back(), "");
    }
    // A bridge that fails a check of its own keeps the row's shape.
    const std::string failed =
        StudyBridgeRow(0, study.designs[0], study.bridges[0], StudyMetrics,
                       [](const SensorDesign&, const BridgeInputs&) -> BridgeResult {
                           throw DesignFault("no bridge");
                       });
    const std::vector<std::string> row = cells(failed.substr(0, failed.size() - 1));
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[column("supply")], "3.3");
    EXPECT_EQ(row[column("power_mw")], "");
    EXPECT_EQ(row.back(), "\"no bridge\"");
}

// A micromagnetic element has a linear range of its own: the bridge's is
// named apart from it, so that every column's name is one column's.
TEST(RunStudy, ABridgesFiguresAreNamedApartFromItsElements) {
    Study study;
    ASSERT_EQ(ParseInto("ms,bias-field,cell,points,supply\n800,5 0,0.25,11,5\n", study), "");
    EXPECT_EQ(study.model, Model::kMicromagnetic);
    const std::string out = RunToText(study, 1);
    std::vector<std::string> names;
    std::istringstream header(out.substr(0, out.find('\n')));
    for (std::string name; std::getline(header, name, ',');)
        names.push_back(name);
    for (const std::string name : {"linear_range_ka_m", "bridge_linear_range_ka_m",
                                   "sensitivity_at_zero_mv_per_v_per_ka_m", "hysteresis_mv_per_v"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    const std::size_t bridge = static_cast<std::size_t>(
        std::find(names.begin(), names.end(), "bridge_linear_range_ka_m") - names.begin());
    std::vector<std::string> row;
    std::istringstream cells(out.substr(out.find('\n') + 1));
    for (std::string cell; std::getline(cells, cell, ',');)
        row.push_back(cell);
    const BridgeResult result = RunBridge(study.designs[0], study.bridges[0]);
    ASSERT_TRUE(result.figures.linear_range);
    EXPECT_EQ(row[bridge], ShortestText(*result.figures.linear_range));
}

TEST(RunStudy, AWriterThatFailsStopsTheStudy) {
    const Study study = SmallStudy();
    std::size_t written = 0;
    StudyRun run;
    run.jobs = 2;
    run.write = [&](std::string_view) { return ++written < 3; };
    EXPECT_FALSE(RunStudy(study, run));
    EXPECT_EQ(written, 3u);
}

TEST(RunStudy, ReportsProgressAndEndsWithTheTotal) {
    const Study study = SmallStudy();
    std::vector<StudyProgress> seen;
    StudyRun run;
    run.jobs = 2;
    run.shard = {1, 2};
    run.write = [](std::string_view) { return true; };
    run.progress = [&](const StudyProgress& p) { seen.push_back(p); };
    run.progress_interval = 0;
    ASSERT_TRUE(RunStudy(study, run));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, 12u);
    EXPECT_EQ(seen.back().total, 12u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].done, seen[i - 1].done);
}

TEST(ProgressText, GivesDoneTotalRateAndTimeLeft) {
    EXPECT_EQ(ProgressText({0, 10, 0.5}), "0/10 designs");
    EXPECT_EQ(ProgressText({5, 10, 2.0}), "5/10 designs, 2.5/s, 2 s left");
    EXPECT_EQ(ProgressText({50, 1000, 10.0}), "50/1000 designs, 5.0/s, 3 min 10 s left");
    EXPECT_EQ(ProgressText({1, 7201, 1.0}), "1/7201 designs, 1.0/s, 2 h 00 min left");
    EXPECT_EQ(ProgressText({10, 10, 4.0}), "10/10 designs, 2.5/s, 0 s left");
}

}  // namespace
}  // namespace velmorin

#include "design/metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "design/curve_table.h"
#include "support/number_text.h"

namespace velmorin {
namespace {

TEST(FieldAtPoint, HundredStepsAreTheScrollPositionsFields) {
    for (int k = 0; k <= 100; ++k)
        EXPECT_EQ(FieldAtPoint(k, kDefaultPoints), MediaFieldFromPosition(100 - k)) << k;
    EXPECT_EQ(FieldAtPoint(0, 4), 0.0f);
    EXPECT_EQ(FieldAtPoint(1, 4), 1.0f / 3.0f);
    EXPECT_EQ(FieldAtPoint(3, 4), 1.0f);
}

// A curve made by hand and the figures worked out on paper.
struct CurveCase {
    const char* name;
    std::vector<float> fields;
    std::vector<double> resistances;
    double delta_r_percent;
    double sensitivity_at_zero;
    double sensitivity_max_magnitude;
    float sensitivity_max_field;
    std::optional<double> nonlinearity_percent;
    float linear_range;
};

class HandCurves : public ::testing::TestWithParam<CurveCase> {};

TEST_P(HandCurves, GiveTheFiguresWorkedOutOnPaper) {
    const CurveCase& c = GetParam();
    std::vector<CurvePoint> curve;
    for (std::size_t k = 0; k < c.fields.size(); ++k)
        curve.push_back({c.fields[k], c.resistances[k], 1e-9 * static_cast<double>(k)});
    const Metrics m = MetricsFromCurve(curve);
    EXPECT_EQ(m.resistance_at_zero, c.resistances.front());
    EXPECT_EQ(m.resistance_at_full, c.resistances.back());
    EXPECT_DOUBLE_EQ(m.delta_r_percent, c.delta_r_percent);
    EXPECT_DOUBLE_EQ(m.sensitivity_at_zero, c.sensitivity_at_zero);
    EXPECT_DOUBLE_EQ(m.sensitivity_max_magnitude, c.sensitivity_max_magnitude);
    EXPECT_EQ(m.sensitivity_max_field, c.sensitivity_max_field);
    ASSERT_EQ(m.nonlinearity_percent.has_value(), c.nonlinearity_percent.has_value());
    if (c.nonlinearity_percent) {
        EXPECT_DOUBLE_EQ(*m.nonlinearity_percent, *c.nonlinearity_percent);
    }
    EXPECT_EQ(m.linear_range, c.linear_range);
    EXPECT_EQ(m.convergence_last_change, 1e-9 * static_cast<double>(c.fields.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Curves, HandCurves,
    ::testing::Values(
        // Slopes 2, 3, 4, 3, 2; the end-point line 10 + 3H misses by 0.25 at
        // H = 0.25 and 0.75; only the first step is within 1 % of its rise.
        CurveCase{"SShape",
                  {0, 0.25f, 0.5f, 0.75f, 1},
                  {10, 10.5, 11.5, 12.5, 13},
                  30,
                  2,
                  4,
                  0.5f,
                  0.25 / 3 * 100,
                  0.25f},
        // Straight up to H = 0.5, then bending over: slopes 4, 4, 3, 1.5, 1
        // (the first 4 wins), largest miss 0.625 of 2.75 at H = 0.5.
        CurveCase{"StraightThenBent",
                  {0, 0.25f, 0.5f, 0.75f, 1},
                  {10, 11, 12, 12.5, 12.75},
                  27.5,
                  4,
                  4,
                  0.0f,
                  0.625 / 2.75 * 100,
                  0.5f},
        // Within 1 % of the full rise everywhere: 10.7578125 misses 10.75 by
        // 2^-7 of 1. Steepest between 0.25 and 0.75.
        CurveCase{"NearlyStraight",
                  {0, 0.25f, 0.5f, 0.75f, 1},
                  {10, 10.25, 10.5, 10.7578125, 11},
                  10,
                  1,
                  1.015625,
                  0.5f,
                  0.78125,
                  1.0f},
        // Falling, as the sensor's resistance does; two points.
        CurveCase{"TwoPointsFalling", {0, 1}, {2, 1}, -50, -1, 1, 0.0f, 0.0, 1.0f},
        // No change at all: no full scale to measure a non-linearity against.
        CurveCase{"Flat", {0, 0.5f, 1}, {2, 2, 2}, 0, 0, 0, 0.0f, std::nullopt, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sensitivity, IsCentralInsideAndOneSidedAtTheEnds) {
    const std::vector<CurvePoint> curve{{0, 1, 0}, {0.25f, 2, 0}, {0.5f, 4, 0}, {1, 5, 0}};
    EXPECT_EQ(Sensitivity(curve), (std::vector<double>{4, 6, 3 / 0.75, 2}));
}

// Three points are positions 100, 50 and 0 of the window: the figures follow
// from its three resistances.
TEST(DesignMetrics, ThreePointsAreTheWindowsRunsAtZeroHalfAndFull) {
    const Metrics m = DesignMetrics(DesignCase{Design{}, 3});
    const double r0 = RelaxAt(100).resistance;
    const double rh = RelaxAt(50).resistance;
    const double r1 = RelaxAt(0).resistance;
    EXPECT_EQ(TextFromFloat(m.resistance_at_zero), "2.01789220967");
    EXPECT_EQ(TextFromFloat(m.resistance_at_full), "2.01375879225215");
    EXPECT_EQ(m.resistance_at_zero, r0);
    EXPECT_EQ(m.resistance_at_full, r1);
    EXPECT_EQ(m.delta_r_percent, (r1 - r0) / r0 * 100);
    EXPECT_EQ(m.sensitivity_at_zero, (rh - r0) / 0.5);
    EXPECT_LT(m.sensitivity_at_zero, 0);  // the angle grows with the field, cos^2 falls
    ASSERT_TRUE(m.nonlinearity_percent.has_value());
    EXPECT_EQ(*m.nonlinearity_percent,
              std::abs((rh - r0) - (r1 - r0) * 0.5) / std::abs(r1 - r0) * 100);
}

// A look at each run sees it whole, in field order, and can end the curve.
TEST(TransferCurve, ShowsEachRunAndStopsWhereTheLookSays) {
    const std::vector<CurvePoint> whole = TransferCurve(Design{}, 5);
    std::vector<int> seen;
    const std::vector<CurvePoint> part = TransferCurve(Design{}, 5, [&](int k, const Relaxed& run) {
        seen.push_back(k);
        EXPECT_EQ(run.field, whole[k].field);
        EXPECT_EQ(run.grid.At(0, 1), whole[k].field) << "the field row of the run's grid";
        return k < 2;
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(part.size(), 3u);
    for (std::size_t k = 0; k < part.size(); ++k)
        EXPECT_EQ(part[k].resistance, whole[k].resistance) << k;
}

TEST(CurveTable, RunsEveryPositionOrNothingOnceAStopIsAsked) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(ComputeCurveTable(stop.get_token()).rows.empty());
    const CurveTable table = ComputeCurveTable();
    ASSERT_EQ(table.rows.size(), 101u);
    EXPECT_EQ(table.AtPosition(0).resistance, RelaxAt(0).resistance);
    EXPECT_EQ(table.AtPosition(100).angles.smallest, 0.0f);
}

TEST(DesignMetrics, TooFewSweepsShowInTheConvergence) {
    DesignCase few{Design{}, 2};
    few.design.sweeps = 1;
    const Metrics unsettled = DesignMetrics(few);
    EXPECT_FALSE(unsettled.Settled());
    // The first sweep moves the cells next to the field by a quarter of it.
    EXPECT_EQ(unsettled.convergence_last_change,
              static_cast<double>(
                  static_cast<float>(0.25L - (0.25L - 1) * static_cast<long double>(kRate))));

    DesignCase many{Design{}, 2};
    many.design.sweeps = 20001;
    EXPECT_TRUE(DesignMetrics(many).Settled());
}

TEST(MetricsOutput, CsvAndJsonNameEveryFigure) {
    const std::vector<CurvePoint> curve{{0, 2, 0}, {0.5f, 2, 0}, {1, 2, 2.5e-7}};
    const Metrics m = MetricsFromCurve(curve);
    DesignCase design;
    design.points = 3;
    EXPECT_EQ(MetricsCsvHeader(),
              "bias,rate,sweeps,rows,cols,base,amr,points,resistance_at_zero,resistance_at_full,"
              "delta_r_percent,sensitivity_at_zero,sensitivity_max_magnitude,"
              "sensitivity_max_field,nonlinearity_percent,linear_range,convergence_last_change");
    EXPECT_EQ(ParameterCsvCells(design) + "," + FigureCsvCells(m),
              "1,0.01,401,16,32,1,0.01,3,2,2,0,0,0,0,,1,2.5e-07");
    EXPECT_EQ(MetricsJson(design, m),
              "{\n"
              "  \"bias\": 1,\n"
              "  \"rate\": 0.01,\n"
              "  \"sweeps\": 401,\n"
              "  \"rows\": 16,\n"
              "  \"cols\": 32,\n"
              "  \"base\": 1,\n"
              "  \"amr\": 0.01,\n"
              "  \"points\": 3,\n"
              "  \"resistance_at_zero\": 2,\n"
              "  \"resistance_at_full\": 2,\n"
              "  \"delta_r_percent\": 0,\n"
              "  \"sensitivity_at_zero\": 0,\n"
              "  \"sensitivity_max_magnitude\": 0,\n"
              "  \"sensitivity_max_field\": 0,\n"
              "  \"nonlinearity_percent\": null,\n"
              "  \"linear_range\": 1,\n"
              "  \"convergence_last_change\": 2.5e-07\n"
              "}\n");
}

}  // namespace
}  // namespace velmorin

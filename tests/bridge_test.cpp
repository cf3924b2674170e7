// The Wheatstone bridge: its circuit's closed forms, the bridge of a
// physical design (mirrored poles, mismatch, noise, temperature), its
// parameters' texts, and velmorin-cli bridge as a user runs it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/bridge_text.h"
#include "bridge/circuit.h"
#include "tests/child_process.h"

namespace {

using namespace velmorin;

// A coarse mesh keeps the runs short: 9 x 17 nodes, symmetric across the
// track.
SensorDesign Coarse(double bias_angle_rad = 0) {
    SensorDesign design;
    design.model = Model::kPhysical;
    design.physical.cell_um = 0.25;
    design.physical.bias_angle_deg = bias_angle_rad * (180 / std::numbers::pi);
    design.points = 21;
    return design;
}

SensorDesign Striped(double bias_angle_rad = 0) {
    SensorDesign design = Coarse(bias_angle_rad);
    design.physical.stripes = true;
    return design;
}

std::vector<double> CurveResistances(const SensorDesign& design, std::span<const double> fields) {
    std::vector<double> r;
    for (const SensorPoint& p : RunSensorCurve(design, fields).points)
        r.push_back(p.resistance);
    return r;
}

// The circuit.

TEST(BridgeCircuit, FourEqualElementsAreBalancedAndLookLikeOneOfThem) {
    for (const double r : {1e-3, 20.0, 4.7e3}) {
        const BridgeArms arms{r, r, r, r};
        EXPECT_EQ(OutputRatio(arms), 0) << r;
        EXPECT_DOUBLE_EQ(SupplyResistance(arms), r);
        EXPECT_DOUBLE_EQ(OutputResistance(arms), r);
        // alpha V^2 / (4 N) for four equal elements.
        EXPECT_NEAR(HoogeCoefficient(arms, 5, 2e-3, 1e10), 2e-3 * 25 / 4e10, 1e-15 * 25 / 4e10);
    }
}

TEST(BridgeCircuit, AMismatchOfOneElementIsAQuarterOfItToFirstOrder) {
    for (const double d : {1e-4, 1e-3, 1e-2, 0.1}) {
        const BridgeArms arms{20, 20 * (1 + d), 20, 20};
        // d / (4 + 2 d) exactly, d / 4 to first order: the rest is -d^2 / 8.
        EXPECT_NEAR(OutputRatio(arms), d / (4 + 2 * d), 1e-15) << d;
        EXPECT_NEAR((OutputRatio(arms) - d / 4) / (d * d), -1.0 / 8, d) << d;
    }
}

TEST(BridgeCircuit, JohnsonNoiseIsFourKTR) {
    for (const double t : {1.0, 233.15, 300.0, 850.0}) {
        for (const double r : {1e-2, 20.0, 1e6}) {
            const double expected = std::sqrt(4 * 1.380649e-23 * t * r);
            EXPECT_NEAR(std::sqrt(JohnsonDensity(r, t)), expected, 1e-12 * expected)
                << t << " " << r;
        }
    }
}

TEST(BridgeCircuit, BlochsLawAtZeroAndAtTheCuriePoint) {
    EXPECT_EQ(BlochMagnetization(8e5, 0, 850), 8e5);
    EXPECT_EQ(BlochMagnetization(8e5, 850, 850), 0);
    // T^(3/2): a quarter of T_C leaves 1 - 1/8.
    EXPECT_DOUBLE_EQ(BlochMagnetization(8e5, 850.0 / 4, 850), 8e5 * 7 / 8);
}

// The bridge of a design.

TEST(Bridge, ElementsWithoutBarberPolesGiveNoOutputAtAnyField) {
    SensorDesign design = Coarse(0.3);
    const std::vector<double> fields = BridgeFields(design);
    const std::vector<double> r = CurveResistances(design, fields);
    for (const BridgePoint& p : BridgeCurveOf(fields, r, r, 0))
        EXPECT_EQ(p.output_mv_per_v, 0) << p.field;
}

TEST(Bridge, MirrorsTheDesignsPolesOrGivesTheClassicPair) {
    SensorDesign plain = Coarse();
    BridgeElements e = ElementsOf(plain);
    EXPECT_EQ(e.plus.physical.current_angle_deg, 45);
    EXPECT_EQ(e.minus.physical.current_angle_deg, -45);
    EXPECT_FALSE(e.stripes);
    plain.physical.current_angle_deg = 30;
    e = ElementsOf(plain);
    EXPECT_EQ(e.plus.physical.current_angle_deg, 30);
    EXPECT_EQ(e.minus.physical.current_angle_deg, -30);
    e = ElementsOf(Striped());
    EXPECT_TRUE(e.stripes);
    EXPECT_EQ(e.plus.physical.current_angle_deg, 0);
    EXPECT_EQ(e.plus.physical.stripe_angle_deg, 45);
    EXPECT_EQ(e.minus.physical.stripe_angle_deg, -45);
    EXPECT_EQ(e.pole_angle_deg, 45);
}

class MirroredPoles : public testing::TestWithParam<SensorDesign> {};

// A symmetric element without bias: the mirrored element's curve is the
// element's at -H, so the output is odd in H, with no offset; its slope at
// zero is that of the two elements' difference over their sum.
TEST_P(MirroredPoles, OutputIsOddInTheFieldWithTheElementsSlopeAtZero) {
    const SensorDesign design = GetParam();
    const BridgeResult bridge = RunBridge(design, BridgeInputs{});
    ASSERT_FALSE(bridge.stopped);
    const std::vector<BridgePoint>& c = bridge.curve;
    const std::size_t n = c.size();
    ASSERT_EQ(n, 21u);
    const double scale = std::fabs(c.back().output_mv_per_v);
    ASSERT_GT(scale, 0.5);
    for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(c[k].field, -c[n - 1 - k].field);
        EXPECT_NEAR(c[k].output_mv_per_v, -c[n - 1 - k].output_mv_per_v, 1e-9 * scale) << k;
    }
    EXPECT_NEAR(bridge.figures.offset_mv_per_v, 0, 1e-9 * scale);

    const std::size_t z = n / 2;
    const double h = c[z + 1].field - c[z - 1].field;
    const double slope_plus = (c[z + 1].plus_ohm - c[z - 1].plus_ohm) / h;
    const double slope_minus = (c[z + 1].minus_ohm - c[z - 1].minus_ohm) / h;
    const double expected = (slope_plus - slope_minus) / (c[z].plus_ohm + c[z].minus_ohm) * 1000;
    EXPECT_NEAR(bridge.figures.sensitivity_mv_per_v, expected, 1e-3 * std::fabs(expected));
    // The two elements move apart: each contributes half the slope.
    EXPECT_LT(slope_plus * slope_minus, 0);
}

INSTANTIATE_TEST_SUITE_P(Poles, MirroredPoles, testing::Values(Coarse(), Striped()),
                         [](const testing::TestParamInfo<SensorDesign>& info) {
                             return info.param.physical.stripes ? "Stripes" : "TurnedCurrent";
                         });

TEST(Bridge, AMismatchMovesTheOffsetByAQuarterOfIt) {
    const SensorDesign design = Coarse(0.4);  // biased: an offset of its own
    const double own = RunBridge(design, BridgeInputs{}).figures.offset_mv_per_v;
    for (const double percent : {0.1, 1.0, -1.0}) {
        BridgeInputs inputs;
        inputs.mismatch_percent = percent;
        const double offset = RunBridge(design, inputs).figures.offset_mv_per_v;
        const double d = percent / 100;
        EXPECT_NEAR((offset - own) / 1000, d / 4, d * d) << percent;
    }
}

TEST(Bridge, NoiseAndDetectivityFollowFromTheResistanceAndTheSensitivity) {
    const SensorDesign design = Coarse();
    BridgeInputs inputs;
    inputs.supply_v = 3.3;
    inputs.temperature_k = 320;
    const BridgeResult bridge = RunBridge(design, inputs);
    const BridgeFigures& f = bridge.figures;
    const double johnson = std::sqrt(4 * kBoltzmann * 320 * f.output_resistance_ohm);
    EXPECT_NEAR(f.johnson_noise_nv * 1e-9, johnson, 1e-12 * johnson);
    // Balanced: alpha V^2 / (4 N f), N the carriers of one element's film.
    const double carriers = kPermalloyCarriers * 4e-6 * 2e-6 * 20e-9;
    const double hooge = std::sqrt(2e-3 * 3.3 * 3.3 / (4 * carriers));
    EXPECT_NEAR(f.hooge_noise_at_1hz_nv * 1e-9, hooge, 1e-9 * hooge);
    EXPECT_NEAR(*f.corner_frequency_hz, hooge * hooge / (johnson * johnson),
                1e-9 * *f.corner_frequency_hz);
    EXPECT_NEAR(f.noise_at_1khz_nv * 1e-9, std::sqrt(johnson * johnson + hooge * hooge / 1000),
                1e-9 * f.noise_at_1khz_nv * 1e-9);
    // The field noise that equals the output noise.
    const double response = std::fabs(f.sensitivity_mv_per_v) * 1e-3 * 3.3;
    EXPECT_NEAR(*f.detectivity_at_1hz, f.noise_at_1hz_nv * 1e-9 / response,
                1e-12 * *f.detectivity_at_1hz);
    EXPECT_NEAR(*f.detectivity_at_1khz, f.noise_at_1khz_nv * 1e-9 / response,
                1e-12 * *f.detectivity_at_1khz);
    EXPECT_NEAR(f.power_mw, 3.3 * 3.3 / f.bridge_resistance_ohm * 1000, 1e-12 * f.power_mw);
    ASSERT_TRUE(f.linear_range);
    EXPECT_GT(*f.linear_range, 0.1);
    EXPECT_LE(*f.linear_range, 1);
}

TEST(Bridge, WithoutTemperatureCoefficientsOnlyJohnsonNoiseMovesWithTemperature) {
    const SensorDesign design = Coarse(0.2);
    BridgeInputs inputs;
    inputs.tcr_per_k = 0;
    inputs.amr_tc_per_k = 0;
    const double temperatures[] = {233.15, 300, 398.15};
    const std::vector<BridgeResult> results = RunBridgeTemperatures(design, inputs, temperatures);
    ASSERT_EQ(results.size(), 3u);
    const BridgeFigures& at300 = results[1].figures;
    for (const BridgeResult& r : results) {
        const BridgeFigures& f = r.figures;
        EXPECT_EQ(f.bridge_resistance_ohm, at300.bridge_resistance_ohm);
        EXPECT_EQ(f.offset_mv_per_v, at300.offset_mv_per_v);
        EXPECT_EQ(f.sensitivity_mv_per_v, at300.sensitivity_mv_per_v);
        EXPECT_EQ(f.linear_range, at300.linear_range);
        EXPECT_EQ(f.hooge_noise_at_1hz_nv, at300.hooge_noise_at_1hz_nv);
        const double johnson = f.johnson_noise_nv / at300.johnson_noise_nv;
        EXPECT_NEAR(johnson * johnson, r.temperature_k / 300, 1e-12);
    }
}

TEST(Bridge, TheFilmsTemperatureCoefficientsScaleResistanceAndOutput) {
    const SensorDesign design = Coarse(0.2);
    BridgeInputs inputs;
    inputs.tcr_per_k = 4e-3;
    inputs.amr_tc_per_k = 0;
    const double temperatures[] = {300, 400};
    std::vector<BridgeResult> r = RunBridgeTemperatures(design, inputs, temperatures);
    // The resistivity only scales every resistance: the output in mV/V stays.
    EXPECT_NEAR(r[1].figures.bridge_resistance_ohm / r[0].figures.bridge_resistance_ohm, 1.4, 1e-9);
    EXPECT_NEAR(r[1].figures.sensitivity_mv_per_v, r[0].figures.sensitivity_mv_per_v,
                1e-9 * std::fabs(r[0].figures.sensitivity_mv_per_v));
    // A smaller AMR ratio, a smaller output, nearly in proportion.
    inputs.tcr_per_k = 0;
    inputs.amr_tc_per_k = -2e-3;
    r = RunBridgeTemperatures(design, inputs, temperatures);
    EXPECT_NEAR(r[1].figures.sensitivity_mv_per_v / r[0].figures.sensitivity_mv_per_v, 0.8, 0.01);
}

TEST(Bridge, RefusesTemperaturesItCannotRun) {
    const auto named = [](std::string_view name) { return "--" + std::string(name); };
    BridgeInputs inputs;
    inputs.temperature_k = 900;
    EXPECT_EQ(BridgeProblem(Coarse(), inputs, {}, named),
              "--temperature: 900 K is beyond the Curie temperature of 850 K (--curie)");
    inputs.temperature_k = 100;
    inputs.tcr_per_k = 6e-3;
    EXPECT_EQ(BridgeProblem(Coarse(), inputs, {}, named).substr(0, 39),
              "--tcr and --temperature: at 100 K the f");
    inputs.tcr_per_k = 3e-3;
    inputs.amr_tc_per_k = 2;
    const double range[] = {250, 350};
    EXPECT_EQ(BridgeProblem(Coarse(), inputs, range, named).substr(0, 31),
              "--amr-tc and --temperatures: at");
    inputs.amr_tc_per_k = 0;
    EXPECT_EQ(BridgeProblem(Coarse(), inputs, range, named), "");
    EXPECT_NE(BridgeProblem(SensorDesign{}, inputs, {}, named), "");
}

// A micromagnetic element, coarse: 16 x 8 cells, a bias field along the
// track that keeps its magnetization turning, not switching.
SensorDesign Magnetic() {
    SensorDesign design = Coarse();
    design.model = Model::kMicromagnetic;
    design.micromagnetic.bias_field_ka_m = {5, 0, 0};
    design.points = 11;
    return design;
}

// Mirrored across the track's axis the element is itself with the field
// turned round: the up branch at H is the down branch at -H, with the poles
// swapped, so the bridge's output, branch for branch, is odd.
TEST(MicromagneticBridge, IsOddInTheFieldWithTheElementsSlopeAtZero) {
    const BridgeResult bridge = RunBridge(Magnetic(), BridgeInputs{});
    ASSERT_FALSE(bridge.stopped);
    const std::vector<BridgePoint>& c = bridge.curve;
    ASSERT_EQ(c.size(), 22u);  // 11 a branch
    const double scale = std::fabs(c.front().output_mv_per_v);
    ASSERT_GT(scale, 1);
    for (std::size_t k = 0; k < 11; ++k) {
        const BridgePoint& up = c[k];
        const BridgePoint& down = c[21 - k];
        ASSERT_EQ(up.branch, magnetics::Branch::kUp);
        ASSERT_EQ(down.branch, magnetics::Branch::kDown);
        ASSERT_EQ(up.field, down.field);
        const BridgePoint& mirror = c[21 - (10 - k)];  // the down branch at -H
        ASSERT_EQ(mirror.field, -up.field);
        // The elements' states agree to their relaxation's tolerance: R to
        // about 1e-7, the output to 1e-3 mV/V (and the inner points far closer).
        EXPECT_NEAR(up.output_mv_per_v, -mirror.output_mv_per_v, 1e-3) << up.field;
    }
    const BridgeFigures& f = bridge.figures;
    EXPECT_NEAR(f.offset_mv_per_v, 0, 1e-6);
    ASSERT_TRUE(f.hysteresis_mv_per_v);
    EXPECT_GT(*f.hysteresis_mv_per_v, 0);
    // The slope of the branches' mean, against the elements' own: the mean
    // of their resistances at the fields beside zero (4 kA/m apart).
    const auto mean = [&](double field, double BridgePoint::*r) {
        double sum = 0;
        for (const BridgePoint& p : c) {
            if (p.field == field) sum += p.*r;
        }
        return sum / 2;
    };
    const double plus = (mean(4, &BridgePoint::plus_ohm) - mean(-4, &BridgePoint::plus_ohm)) / 8;
    const double minus = (mean(4, &BridgePoint::minus_ohm) - mean(-4, &BridgePoint::minus_ohm)) / 8;
    const double sum = mean(0, &BridgePoint::plus_ohm) + mean(0, &BridgePoint::minus_ohm);
    const double expected = (plus - minus) / sum * 1000;
    EXPECT_NEAR(f.sensitivity_mv_per_v, expected, 2e-3 * std::fabs(expected));
    // Its detectivity in nT: the noise over the response per A/m, times mu_0.
    const double response = std::fabs(f.sensitivity_mv_per_v) * 1e-3 * 5 / 1000;
    EXPECT_NEAR(*f.detectivity_at_1hz,
                f.noise_at_1hz_nv * 1e-9 / response * kMagneticConstant * 1e9,
                1e-12 * *f.detectivity_at_1hz);
    const std::vector<NamedFigure> named = NamedFigures(f, FieldUnit::kKiloAmperePerMetre);
    EXPECT_EQ(named[6].name, "sensitivity_at_zero_mv_per_v_per_ka_m");
    EXPECT_EQ(named[13].name, "detectivity_at_1hz_nt_per_sqrt_hz");
    EXPECT_EQ(named.back().name, "hysteresis_mv_per_v");
}

TEST(MicromagneticBridge, ItsMsFollowsBlochsLawFromItsValueAt300K) {
    BridgeInputs inputs;
    inputs.curie_k = 850;
    const SensorDesign design = Magnetic();
    EXPECT_EQ(DesignAtTemperature(design, inputs, 300).micromagnetic.ms_ka_m, 800);
    const double ms0 = 800 / (1 - std::pow(300.0 / 850, 1.5));
    EXPECT_NEAR(DesignAtTemperature(design, inputs, 1e-9).micromagnetic.ms_ka_m, ms0, 1e-9 * ms0);
    EXPECT_NEAR(DesignAtTemperature(design, inputs, 600).micromagnetic.ms_ka_m,
                ms0 * (1 - std::pow(600.0 / 850, 1.5)), 1e-12 * ms0);
    EXPECT_EQ(DesignAtTemperature(design, inputs, 850).micromagnetic.ms_ka_m, 0);
    // A weaker Ms at a higher temperature turns more easily: a steeper bridge.
    inputs.tcr_per_k = 0;
    inputs.amr_tc_per_k = 0;
    const double temperatures[] = {300, 600};
    const std::vector<BridgeResult> r = RunBridgeTemperatures(design, inputs, temperatures);
    EXPECT_GT(std::fabs(r[1].figures.sensitivity_mv_per_v),
              std::fabs(r[0].figures.sensitivity_mv_per_v));
}

// Parameters.

struct ValueCase {
    BridgeKey key;
    std::string text;
    std::optional<double> value;  // none: refused
};

class BridgeValues : public testing::TestWithParam<ValueCase> {};

TEST_P(BridgeValues, ReadInTheirUnitsOrRefused) {
    const ValueCase& c = GetParam();
    const Checked<double> read = BridgeValueFromText(c.key, c.text);
    if (c.value) {
        ASSERT_TRUE(read.ok()) << c.text << ": " << read.Reason();
        EXPECT_DOUBLE_EQ(read.Value(), *c.value) << c.text;
    } else {
        EXPECT_FALSE(read.ok()) << c.text;
        EXPECT_EQ(read.Reason(), "is not " + std::string(BridgeParameterOf(c.key).valid_form));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BridgeValues,
    testing::Values(
        ValueCase{BridgeKey::kSupply, "5", 5}, ValueCase{BridgeKey::kSupply, "500 mV", 0.5},
        ValueCase{BridgeKey::kSupply, "3.3V", 3.3}, ValueCase{BridgeKey::kSupply, "0", {}},
        ValueCase{BridgeKey::kSupply, "-1", {}}, ValueCase{BridgeKey::kSupply, "5 A", {}},
        ValueCase{BridgeKey::kSupply, "1e400", {}}, ValueCase{BridgeKey::kMismatch, "-0.5%", -0.5},
        ValueCase{BridgeKey::kMismatch, "-100", {}}, ValueCase{BridgeKey::kTemperature, "77", 77},
        ValueCase{BridgeKey::kTemperature, "27 C", 300.15},
        ValueCase{BridgeKey::kTemperature, "-40°C", 233.15},
        ValueCase{BridgeKey::kTemperature, "0K", {}},
        ValueCase{BridgeKey::kTemperature, "-273.15C", {}}, ValueCase{BridgeKey::kHooge, "0", 0},
        ValueCase{BridgeKey::kHooge, "-1e-3", {}},
        ValueCase{BridgeKey::kCarriers, "1.7e23 cm^-3", 1.7e29},
        ValueCase{BridgeKey::kTcr, "0.3%/K", 3e-3},
        ValueCase{BridgeKey::kTcr, "-3000 ppm/K", -3e-3}, ValueCase{BridgeKey::kAmrTc, "x", {}},
        ValueCase{BridgeKey::kCurie, "1043K", 1043}));

TEST(BridgeTemperatures, RangesInCelsiusOrKelvin) {
    const Checked<std::vector<RangeTemperature>> range = TemperaturesFromText("-40:125:5");
    ASSERT_TRUE(range.ok()) << range.Reason();
    ASSERT_EQ(range.Value().size(), 34u);
    EXPECT_EQ(range.Value().front().celsius, -40);
    EXPECT_EQ(range.Value().front().kelvin, 233.15);
    EXPECT_EQ(range.Value().back().celsius, 125);
    EXPECT_EQ(range.Value().back().kelvin, 398.15);
    const Checked<std::vector<RangeTemperature>> kelvin = TemperaturesFromText("250K:350K:50");
    ASSERT_TRUE(kelvin.ok());
    ASSERT_EQ(kelvin.Value().size(), 3u);
    EXPECT_EQ(kelvin.Value()[1].kelvin, 300);
    EXPECT_EQ(kelvin.Value()[1].celsius, 26.85);
    EXPECT_EQ(TemperaturesFromText("20:20:1").Value().size(), 1u);
    EXPECT_EQ(TemperaturesFromText("0:1:0.1").Value().size(), 11u);
    for (const std::string bad : {"1:2", "a:b:c", "1:2:3:4", "1:2:x", "1K:2:1mm", ""})
        EXPECT_FALSE(TemperaturesFromText(bad).ok()) << bad;
    EXPECT_EQ(TemperaturesFromText("10:0:1").Reason(),
              "runs from a higher temperature to a lower one");
    EXPECT_EQ(TemperaturesFromText("0:10:0").Reason(), "has a step that is not above 0");
    EXPECT_EQ(TemperaturesFromText("-300:0:1").Reason(), "starts at or below 0 K");
    EXPECT_EQ(TemperaturesFromText("0:1e9:1e-9").Reason(), "holds more than 1001 temperatures");
}

// velmorin-cli bridge.

velmorin_test::ChildResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), {VELMORIN_CLI, "bridge", "--cell", "0.25", "--points", "11"});
    velmorin_test::ChildOptions options;
    options.set_environment.push_back("LC_ALL=C.UTF-8");
    velmorin_test::ChildResult r = velmorin_test::RunChild(args, options);
    EXPECT_FALSE(r.timed_out);
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CliBridge, WritesJsonCsvAndTextOfTheSameFigures) {
    const velmorin_test::ChildResult json = RunCli({"--format", "json", "--supply", "3.3"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["supply"], 3.3);
    EXPECT_EQ(object["poles"], "current");
    EXPECT_EQ(object["curve"]["field"].size(), 11u);
    EXPECT_EQ(object["curve"]["output_mv_per_v"].size(), 11u);
    const double sensitivity = object["sensitivity_at_zero_mv_per_v_per_full_field"];

    const velmorin_test::ChildResult csv = RunCli({"--format", "csv", "--supply", "3.3"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(",supply,mismatch,temperature,"), std::string::npos);
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','),
              std::count(lines[1].begin(), lines[1].end(), ','));
    EXPECT_EQ(lines[0].substr(0, 12), "track-width,");

    const velmorin_test::ChildResult text = RunCli({"--supply", "3.3"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string line = "sensitivity_at_zero_mv_per_v_per_full_field  ";
    const std::size_t at = text.out.find(line);
    ASSERT_NE(at, std::string::npos) << text.out;
    EXPECT_EQ(std::stod(text.out.substr(at + line.size())), sensitivity);
    EXPECT_EQ(text.err, "");
}

TEST(CliBridge, TabulatesAgainstTemperature) {
    const velmorin_test::ChildResult csv =
        RunCli({"--temperatures", "-40:125:55", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 40), "temperature_c,temperature_k,bridge_resis");
    EXPECT_EQ(lines[1].substr(0, 11), "-40,233.15,");
    EXPECT_EQ(lines[4].substr(0, 11), "125,398.15,");
    const velmorin_test::ChildResult json =
        RunCli({"--temperatures", "-40:125:55", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["temperatures"].size(), 4u);
    EXPECT_EQ(object["temperatures"][3]["temperature_k"], 398.15);
    // The resistivity rises with temperature (tcr 3e-3 /K by default).
    EXPECT_GT(object["temperatures"][3]["bridge_resistance_ohm"],
              object["temperatures"][0]["bridge_resistance_ohm"]);
}

struct RefusalCase {
    std::vector<std::string> args;
    std::string message;
};

class CliBridgeRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(CliBridgeRefuses, InOneLineNamingTheOption) {
    const velmorin_test::ChildResult r = RunCli(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmorin-cli: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, CliBridgeRefuses,
    testing::Values(
        RefusalCase{{"--supply", "0"},
                    "--supply '0' is not a voltage above 0, in V (or with V or mV)"},
        RefusalCase{{"--supply", "-5V"},
                    "--supply '-5V' is not a voltage above 0, in V (or with V or mV)"},
        RefusalCase{{"--temperature", "0"},
                    "--temperature '0' is not a temperature above 0 K, in K (or with K, C or °C)"},
        RefusalCase{{"--temperature", "900"},
                    "--temperature: 900 K is beyond the Curie temperature of 850 K (--curie)"},
        RefusalCase{{"--temperatures", "-40:700:5"},
                    "--temperatures: 853.15 K is beyond the Curie temperature of 850 K (--curie)"},
        RefusalCase{{"--temperatures", "-40:125"},
                    "--temperatures '-40:125' is not a range FROM:TO:STEP of temperatures, in °C "
                    "(or with K, C or °C)"},
        RefusalCase{{"--temperatures", "125:-40:5"},
                    "--temperatures '125:-40:5' runs from a higher temperature to a lower one"},
        RefusalCase{{"--temperature", "300", "--temperatures", "0:10:5"},
                    "--temperature and --temperatures: give one of them"},
        RefusalCase{{"--ms", "800", "--from", "1", "--to", "20"},
                    "--from and --to: the figures are read at zero field, and 1 to 20 kA/m does "
                    "not reach it"},
        RefusalCase{{"--ms", "800", "--curie", "290"},
                    "--curie: the design's Ms holds at 300 K, so its Curie temperature must be "
                    "above it, not 290 K"},
        RefusalCase{{"--ms", "800", "--temperature", "850"},
                    "--temperature: 850 K is the Curie temperature (--curie), where the film has "
                    "no magnetization"}));

TEST(CliBridge, RefusesTheExactModelsOptions) {
    const velmorin_test::ChildResult r = RunCli({"--bias", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, 51), "velmorin-cli: unknown option '--bias' for bridge; u");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

}  // namespace

// Curves compared in the Inspector: their legend texts, the design summary,
// the CSV of several curves, R at zero and the sensitivity between points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspector/compared_curves.h"

namespace {

using velmorin::DesignCurve;
using velmorin::DesignKey;
using velmorin::Model;
using velmorin::SensorDesign;
using velmorin::SensorPoint;

// Only the model is chosen; the physical parameters keep their defaults. The expected texts below
// rest on those defaults, such as a cell of 0.05 µm and the resistance method "current", so
// changing one in SensorDesign breaks them.
SensorDesign Physical() {
    SensorDesign design;
    design.model = Model::kPhysical;
    return design;
}

// The model stays at its default, the exact one, so `exact.bias` is a parameter that the labels
// and summaries read.
SensorDesign WithBias(float bias) {
    SensorDesign design;
    design.exact.bias = bias;
    return design;
}

SensorDesign PhysicalWithCell(double cell_um) {
    SensorDesign design = Physical();
    design.physical.cell_um = cell_um;
    return design;
}

// Filled by position, so the values must follow the member order of DesignCurve. Tests that need
// points or branch flags set them on the result.
DesignCurve Curve(const SensorDesign& design, bool window = false) {
    return DesignCurve{design, window, {}, {}, false, {}};
}

struct LabelCase {
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    std::vector<DesignCurve> curves;
    std::vector<std::string> labels;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LabelCase. A failing case then prints its name rather than its raw bytes.
void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name;
}

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, NameWhatDiffersWithItsUnit) {
    std::vector<const DesignCurve*> curves;
    // By reference, so that the pointers lead into the stored parameter. A copy in the loop
    // variable would leave them dangling.
    for (const DesignCurve& curve : GetParam().curves)
        curves.push_back(&curve);
    EXPECT_EQ(velmorin::CurveLabels(curves), GetParam().labels);
}

SensorDesign Striped(double angle_deg, double pitch_um) {
    SensorDesign design = Physical();
    design.physical.stripes = true;
    design.physical.stripe_angle_deg = angle_deg;
    design.physical.stripe_pitch_um = pitch_um;
    return design;
}

// Differs from Physical() in two parameters at once, so a label has to join both.
SensorDesign BoundsAtCell(double cell_um) {
    SensorDesign design = PhysicalWithCell(cell_um);
    design.resistance = velmorin::ResistanceMethod::kBounds;
    return design;
}

// A label names only what tells the curves apart. The window's curve goes by that name whatever
// its parameters. Stripe angle and pitch appear once two striped curves differ in them, not beside
// a curve without stripes. With both models present, the exact curve gains its model as a prefix,
// while the only physical one is just "physical model", its cell of 0.1 µm unmentioned. Equal
// designs are told apart by a counter from the second on.
INSTANTIATE_TEST_SUITE_P(
    Curves, Labels,
    ::testing::Values(
        LabelCase{"WindowAlone", {Curve(SensorDesign{}, true)}, {"window's design"}},
        LabelCase{"WindowAndABias",
                  {Curve(SensorDesign{}, true), Curve(WithBias(0.5f))},
                  {"window's design", "bias 0.5"}},
        LabelCase{"CellAndMethod",
                  {Curve(Physical()), Curve(BoundsAtCell(0.025))},
                  {"cell 0.05 µm, resistance current", "cell 0.025 µm, resistance bounds"}},
        LabelCase{
            "StripesOrNone", {Curve(Physical()), Curve(Striped(45, 1))}, {"no stripes", "stripes"}},
        LabelCase{"StripesThatDiffer",
                  {Curve(Physical()), Curve(Striped(30, 1)), Curve(Striped(45, 2))},
                  {"no stripes", "stripes, stripe angle 30 deg, stripe pitch 1 µm",
                   "stripes, stripe angle 45 deg, stripe pitch 2 µm"}},
        LabelCase{
            "BothModels",
            {Curve(SensorDesign{}, true), Curve(WithBias(0.5f)), Curve(PhysicalWithCell(0.1))},
            {"window's design", "exact: bias 0.5", "physical model"}},
        LabelCase{"TheSameTwice",
                  {Curve(WithBias(0.5f)), Curve(WithBias(0.5f)), Curve(WithBias(2))},
                  {"bias 0.5", "bias 0.5 (2)", "bias 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesignSummary, NamesTheModelAndWhatDiffersFromItsDefaults) {
    EXPECT_EQ(velmorin::DesignSummary(SensorDesign{}), "the window's design");
    // 0.5 is exact in binary, so the float prints without stray digits.
    SensorDesign exact = WithBias(0.5f);
    exact.points = 51;
    EXPECT_EQ(velmorin::DesignSummary(exact), "exact model: bias 0.5, points 51");
    EXPECT_EQ(velmorin::DesignSummary(Physical()), "physical model, default parameters");
    // The cell is set first but expected last: the summary follows its own parameter order, not
    // that of the assignments.
    SensorDesign physical = PhysicalWithCell(0.1);
    physical.physical.thickness_nm = 30;
    physical.physical.resistivity_uohm_cm = 25;
    physical.physical.amr_ratio_percent = 3;
    EXPECT_EQ(velmorin::DesignSummary(physical),
              "physical model: thickness 30 nm, resistivity 25 µΩ·cm, amr ratio 3 %, cell 0.1 µm");
}

// Two curves of both models in one CSV: the union of their fields in order,
// an empty cell where a curve has none, quoted names where they hold a comma.
TEST(ComparedCurvesCsv, HasAColumnPerCurveAndEveryField) {
    DesignCurve window = Curve(SensorDesign{}, true);
    // No point at -1, so this curve's cell in the first row stays empty.
    window.points = {{0, 1.01, 0, true}, {0.5f, 1.005, 0, true}, {1, 1.0025, 0, true}};
    DesignCurve physical = Curve(BoundsAtCell(0.1));
    physical.points = {{-1, 20.5, 0, true}, {0, 20.25, 0, true}, {1, 20.125, 0, true}};
    DesignCurve other = Curve(PhysicalWithCell(0.2));
    // 0.3 is in no other curve and must get a row of its own between 0 and 0.5, with no
    // interpolated values beside it.
    other.points = {{-1, 21, 0, true}, {0.3, 22, 0, true}};
    const std::vector<const DesignCurve*> curves{&window, &physical, &other};
    // Unlike the summary, the design in each "#" line lists defaults too. The physical names carry
    // their model because the window's curve is of the exact one.
    EXPECT_EQ(velmorin::ComparedCurvesCsv(curves),
              "# window's design: normalized resistance, design { \"bias\": 1, \"rate\": 0.01, "
              "\"sweeps\": 401, \"rows\": 16, \"cols\": 32, \"base\": 1, \"amr\": 0.01, "
              "\"points\": 101 }\n"
              "# physical: cell 0.1 µm, resistance bounds: resistance in ohms, design { "
              "\"track-width\": \"4 µm\", \"stripe-height\": \"2 µm\", \"thickness\": \"20 nm\", "
              "\"decay-length\": \"0.5 µm\", \"bias-angle\": \"45 deg\", \"max-angle\": "
              "\"57.29577951308232 deg\", \"resistivity\": \"20 µΩ·cm\", \"amr-ratio\": \"2 %\", "
              "\"cell\": \"0.1 µm\", \"current-angle\": \"0 deg\", \"window\": 0.1, "
              "\"resistance\": \"bounds\", \"points\": 101 }\n"
              "# physical: cell 0.2 µm, resistance current: resistance in ohms, design { "
              "\"track-width\": \"4 µm\", \"stripe-height\": \"2 µm\", \"thickness\": \"20 nm\", "
              "\"decay-length\": \"0.5 µm\", \"bias-angle\": \"45 deg\", \"max-angle\": "
              "\"57.29577951308232 deg\", \"resistivity\": \"20 µΩ·cm\", \"amr-ratio\": \"2 %\", "
              "\"cell\": \"0.2 µm\", \"current-angle\": \"0 deg\", \"window\": 0.1, "
              "\"resistance\": \"current\", \"points\": 101 }\n"
              "field,window's design,\"physical: cell 0.1 µm, resistance bounds\","
              "\"physical: cell 0.2 µm, resistance current\"\n"
              "-1,,20.5,21\n"
              "0,1.01,20.25,\n"
              "0.3,,,22\n"
              "0.5,1.005,,\n"
              "1,1.0025,20.125,\n");
}

// A loop in the order of its path: a column per branch, its fields ascending
// in each, the turning point in both.
TEST(ComparedCurvesCsv, SplitsALoopIntoItsRisingAndFallingBranch) {
    SensorDesign magnetic;
    magnetic.model = Model::kMicromagnetic;
    DesignCurve loop = Curve(magnetic);
    loop.points = {{-5, 40, 0, true}, {0, 41, 0, true},   {5, 42, 0, true},
                   {5, 42, 0, true},  {0, 41.5, 0, true}, {-5, 40.25, 0, true}};
    // One flag per point. The turning point at 5 is stored twice, once under each flag, which
    // gives both branches three rows.
    loop.down = {false, false, false, true, true, true};
    // The falling branch is stored as 5, 0, -5. Its front is the point at -5 only if BranchOf
    // turns it to ascending order; as stored it would be 42.
    EXPECT_EQ(velmorin::BranchOf(loop, true).front().resistance, 40.25);
    const std::vector<const DesignCurve*> curves{&loop};
    const std::string csv = velmorin::ComparedCurvesCsv(curves);
    // Cut before the design, so the model's parameter list is not pinned here.
    EXPECT_EQ(csv.substr(0, csv.find(", design ")),
              "# micromagnetic model: resistance in ohms, fields in kA/m");
    // The + 1 skips the line break that anchors the search to a line's start.
    EXPECT_EQ(csv.substr(csv.find("\nfield,") + 1),
              "field,micromagnetic model (up),micromagnetic model (down)\n"
              "-5,40,40.25\n"
              "0,41,41.5\n"
              "5,42,42\n");
}

TEST(CurveFigures, ResistanceAtZeroAndSensitivityBetweenPoints) {
    const std::vector<SensorPoint> points{{-1, 4, 0, true}, {0, 2, 0, true}, {1, 1, 0, true}};
    EXPECT_EQ(velmorin::ResistanceAtZero(points), 2);
    // Without a point at zero the neighbours are interpolated: (4 + 1) / 2 = 2.5.
    EXPECT_EQ(velmorin::ResistanceAtZero(std::vector<SensorPoint>{points[0], points[2]}), 2.5);
    // The only point lies at 1, so zero is not enclosed and there is no value.
    EXPECT_EQ(velmorin::ResistanceAtZero(std::vector<SensorPoint>{points[2]}), std::nullopt);
    // At the points -2, -1.5 and -1 (one-sided at the ends), linear between.
    EXPECT_EQ(velmorin::SensitivityAt(points, -1), -2);
    // Taken across both neighbours: (1 - 4) / (1 - (-1)) = -1.5.
    EXPECT_EQ(velmorin::SensitivityAt(points, 0), -1.5);
    // Halfway between -1.5 at 0 and -1 at 1.
    EXPECT_EQ(velmorin::SensitivityAt(points, 0.5), -1.25);
    EXPECT_EQ(velmorin::SensitivityAt(points, 1), -1);
    // Past the last field nothing is extrapolated.
    EXPECT_EQ(velmorin::SensitivityAt(points, 1.5), std::nullopt);
}

}  // namespace

// Designs of either model as the front ends give them: parameter texts with
// units, the model they select, the checks across parameters, design files,
// and the runs and figures of either model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "design/design_file.h"
#include "design/metrics.h"
#include "design/sensor_design.h"
#include "design/sensor_run.h"
#include "physical/physical_curve.h"

namespace velmorin {
namespace {

using namespace std::string_view_literals;

std::string Dashed(std::string_view name) {
    return "--" + std::string(name);
}

Checked<SensorDesign> DesignOf(std::initializer_list<std::pair<DesignKey, std::string>> given) {
    DesignReader reader;
    for (const auto& [key, text] : given) {
        const Checked<void> read = reader.Set(key, text);
        if (!read.ok()) return Refusal{read.Reason()};
    }
    return reader.Design(Dashed);
}

TEST(DesignParameterForms, AreInKeyOrderWithTheExactModelsWordsUnchanged) {
    const auto forms = DesignParameterForms();
    for (std::size_t i = 0; i < forms.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(forms[i].key), i) << forms[i].name;
        EXPECT_EQ(FindDesignParameter(forms[i].name), &forms[i]);
    }
    // The exact model's parameters come first, in their own words.
    const std::pair<const char*, const char*> exact[] = {
        {"bias", "a decimal number"},
        {"rate", "a decimal number from 0 to 1"},
        {"sweeps", "an odd whole number from 1 to 2147483647"},
        {"rows", "a whole number from 3 to 4096"},
        {"cols", "a whole number from 3 to 4096"},
        {"base", "a decimal number above 0"},
        {"amr", "a decimal number, base + amr above 0"}};
    for (std::size_t i = 0; i < std::size(exact); ++i) {
        EXPECT_EQ(forms[i].name, exact[i].first);
        EXPECT_EQ(forms[i].valid_form, exact[i].second);
        EXPECT_EQ(forms[i].scope, Scope::kExact);
    }
    EXPECT_EQ(FindDesignParameter("points")->valid_form, "a whole number from 2 to 10001");
}

struct Accepted {
    const char* name;
    DesignKey key;
    const char* text;
    double value;  // in the option's unit
};

void PrintTo(const Accepted& c, std::ostream* os) {
    *os << c.name;
}

class PhysicalTexts : public ::testing::TestWithParam<Accepted> {};

TEST_P(PhysicalTexts, ReadInTheOptionsUnit) {
    const Checked<DesignValue> value = DesignValueFromText(GetParam().key, GetParam().text);
    ASSERT_TRUE(value.ok()) << value.Reason();
    EXPECT_EQ(std::get<double>(value.Value()), GetParam().value);
}

constexpr double kPi = std::numbers::pi;

INSTANTIATE_TEST_SUITE_P(
    Units, PhysicalTexts,
    ::testing::Values(Accepted{"Plain", DesignKey::kTrackWidth, "4", 4},
                      Accepted{"Micrometres", DesignKey::kTrackWidth, "4um", 4},
                      Accepted{"MicroSign", DesignKey::kTrackWidth, "4 µm", 4},
                      Accepted{"Nanometres", DesignKey::kCell, "50nm", 0.05},
                      Accepted{"ThicknessInMicrometres", DesignKey::kThickness, "0.02um", 20},
                      Accepted{"Exponent", DesignKey::kStripeHeight, "2e0um", 2},
                      Accepted{"Plus", DesignKey::kDecayLength, "+0.5", 0.5},
                      Accepted{"BiasInDegrees", DesignKey::kBiasAngle, "45", 45},
                      Accepted{"BiasWithDegrees", DesignKey::kBiasAngle, "45deg", 45},
                      Accepted{"BiasInRadians", DesignKey::kBiasAngle, "0.5rad", 0.5 * (180 / kPi)},
                      Accepted{"GreekMu", DesignKey::kTrackWidth, "4μm", 4},
                      Accepted{"ResistivityWithItsUnit", DesignKey::kResistivity, "20 µΩ·cm", 20},
                      Accepted{"NegativeAngle", DesignKey::kMaxAngle, "-1", -1},
                      Accepted{"CurrentAngleDegrees", DesignKey::kCurrentAngle, "-45", -45},
                      Accepted{"CurrentAngleRadians", DesignKey::kCurrentAngle, "1rad", 180 / kPi},
                      Accepted{"Percent", DesignKey::kAmrRatio, "2.5%", 2.5},
                      Accepted{"NegativeRatio", DesignKey::kAmrRatio, "-50", -50},
                      Accepted{"WindowWhole", DesignKey::kWindow, "1", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    DesignKey key;
    const char* text;
    const char* reason = nullptr;  // none: "is not" and the valid form
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class PhysicalRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(PhysicalRefusals, NameTheValidForm) {
    const Checked<DesignValue> value = DesignValueFromText(GetParam().key, GetParam().text);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.Reason(),
              GetParam().reason != nullptr
                  ? std::string(GetParam().reason)
                  : "is not " + std::string(DesignParameterOf(GetParam().key).valid_form));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PhysicalRefusals,
    ::testing::Values(Refused{"Empty", DesignKey::kTrackWidth, ""},
                      Refused{"Word", DesignKey::kTrackWidth, "wide"},
                      Refused{"UnknownUnit", DesignKey::kTrackWidth, "4mm"},
                      Refused{"AngleUnitOnALength", DesignKey::kCell, "4deg"},
                      Refused{"LengthUnitOnAnAngle", DesignKey::kBiasAngle, "1um"},
                      Refused{"UnitOnAPlainNumber", DesignKey::kResistivity, "20%"},
                      Refused{"UnitOnly", DesignKey::kThickness, "nm"},
                      Refused{"Zero", DesignKey::kThickness, "0"},
                      Refused{"Negative", DesignKey::kDecayLength, "-0.5"},
                      Refused{"Infinity", DesignKey::kStripeRatio, "inf"},
                      // Too large or too small a number says so.
                      Refused{"Overflow", DesignKey::kStripePitch, "1e999",
                              "is too large: a number is at most 1.8e308 in its unit"},
                      Refused{"OverflowByTheUnit", DesignKey::kThickness, "1.7e308um",
                              "is too large: a number is at most 1.8e308 in its unit"},
                      Refused{"Underflow", DesignKey::kCell, "1e-999",
                              "is too small: a number above 0 is at least 5e-324"},
                      Refused{"RatioAtMinusHundred", DesignKey::kAmrRatio, "-100"},
                      Refused{"WindowAboveOne", DesignKey::kWindow, "1.5"},
                      Refused{"MethodUnknown", DesignKey::kResistance, "exact"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicalTexts, AnAngleOfTooManyTurnsIsTooLarge) {
    for (const DesignKey key : {DesignKey::kBiasAngle, DesignKey::kMaxAngle,
                                DesignKey::kCurrentAngle, DesignKey::kStripeAngle}) {
        for (const char* text : {"1e300", "-1.1e9deg", "2e7rad"}) {
            const Checked<DesignValue> value = DesignValueFromText(key, text);
            ASSERT_FALSE(value.ok()) << text;
            EXPECT_EQ(value.Reason(), "is too large: an angle is at most 1e9 deg either way");
        }
        EXPECT_TRUE(DesignValueFromText(key, "1e9deg").ok());
    }
}

TEST(SensorDesigns, WarnOfADecayLengthTheMeshDoesNotResolve) {
    const Checked<SensorDesign> short_decay =
        DesignOf({{DesignKey::kDecayLength, "90nm"}, {DesignKey::kCell, "50nm"}});
    ASSERT_TRUE(short_decay.ok());
    EXPECT_EQ(SensorDesignWarning(short_decay.Value(), Dashed),
              "--decay-length 0.09 µm is under two cells of 0.05 µm: the mesh does not resolve "
              "how far the edges reach; a smaller --cell does");
    const Checked<SensorDesign> two_cells =
        DesignOf({{DesignKey::kDecayLength, "0.1"}, {DesignKey::kCell, "50nm"}});
    EXPECT_EQ(SensorDesignWarning(two_cells.Value(), Dashed), "");
    EXPECT_EQ(SensorDesignWarning(SensorDesign{}, Dashed), "");
}

// The film of a magnetization's resistance: checked as a film, whatever
// element the defaults would make of it.
TEST(SensorDesigns, AFilmIsCheckedAsAFilmAlone) {
    DesignReader reader;
    ASSERT_EQ(reader.Set(DesignKey::kResistivity, "1e-300").Reason(), "");
    EXPECT_FALSE(reader.Design(Dashed).ok());
    EXPECT_TRUE(reader.FilmDesign(Dashed).ok());
    ASSERT_EQ(reader.Set(DesignKey::kStripeRatio, "1e13").Reason(), "");
    const Checked<SensorDesign> film = reader.FilmDesign(Dashed);
    ASSERT_FALSE(film.ok());
    EXPECT_EQ(film.Reason().substr(0, 16), "--stripe-ratio: ");
}

TEST(SensorDesigns, TakeTheirModelFromTheParametersGiven) {
    const Checked<SensorDesign> none = DesignOf({});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.Value(), SensorDesign{});
    EXPECT_EQ(none.Value().Method(), ResistanceMethod::kBounds);

    const Checked<SensorDesign> physical = DesignOf({{DesignKey::kCell, "25nm"}});
    ASSERT_TRUE(physical.ok()) << physical.Reason();
    EXPECT_EQ(physical.Value().model, Model::kPhysical);
    EXPECT_EQ(physical.Value().Method(), ResistanceMethod::kCurrent);
    EXPECT_EQ(physical.Value().physical.cell_um, 0.025);

    // The method alone belongs to both models.
    const Checked<SensorDesign> exact_current = DesignOf({{DesignKey::kResistance, "current"}});
    ASSERT_TRUE(exact_current.ok());
    EXPECT_EQ(exact_current.Value().model, Model::kExact);
    EXPECT_EQ(exact_current.Value().Method(), ResistanceMethod::kCurrent);

    // A stripe parameter brings the stripes, with the others' defaults.
    const Checked<SensorDesign> stripes = DesignOf({{DesignKey::kStripeRatio, "30"}});
    ASSERT_TRUE(stripes.ok());
    const PhysicalDesign si = stripes.Value().Physical();
    ASSERT_TRUE(si.stripes.has_value());
    EXPECT_EQ(si.stripes->ratio, 30);
    EXPECT_DOUBLE_EQ(si.stripes->angle, kPi / 4);
}

struct Across {
    const char* name;
    std::vector<std::pair<DesignKey, std::string>> given;
    const char* message;
};

void PrintTo(const Across& c, std::ostream* os) {
    *os << c.name;
}

class AcrossParameters : public ::testing::TestWithParam<Across> {};

TEST_P(AcrossParameters, AreRefusedNamingEachParameter) {
    DesignReader reader;
    for (const auto& [key, text] : GetParam().given)
        ASSERT_EQ(reader.Set(key, text).Reason(), "");
    const Checked<SensorDesign> design = reader.Design(Dashed);
    ASSERT_FALSE(design.ok());
    EXPECT_EQ(design.Reason(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, AcrossParameters,
    ::testing::Values(
        Across{"BothModels",
               {{DesignKey::kTrackWidth, "3"}, {DesignKey::kRate, "0.1"}},
               "--rate is a parameter of the exact model and --track-width one of the physical "
               "model; give parameters of one model"},
        Across{"BaseAndAmr",
               {{DesignKey::kBase, "1"}, {DesignKey::kAmr, "-1"}},
               "--base and --amr: base + amr is 1 + -1, not above 0"},
        Across{"CellAboveHalfTheHeight",
               {{DesignKey::kCell, "1.5"}},
               "--cell and --stripe-height: a cell of 1.5 µm is above half the stripe height of "
               "2 µm"},
        Across{"CellAboveHalfTheWidth",
               {{DesignKey::kCell, "2.5"}, {DesignKey::kStripeHeight, "10"}},
               "--cell and --track-width: a cell of 2.5 µm is above half the track width of 4 µm"},
        Across{"TooManyCells",
               {{DesignKey::kCell, "0.5nm"}},
               "--cell and --track-width: a cell of 0.0005 µm makes 8000 cells along the track "
               "width (4 µm), more than 4096"},
        Across{"AboveTheMemoryBudget",
               {{DesignKey::kCell, "1nm"}, {DesignKey::kStripeHeight, "4"}},
               "--cell: the mesh of 4001 x 4001 nodes needs about 3.44 GiB with current flow, "
               "more than the budget of 2.00 GiB; the smallest cell that fits is 0.00132 µm"},
        Across{"AmrRatioBeyondTheSolve",
               {{DesignKey::kAmrRatio, "1e14"}},
               "--amr-ratio: the film along and across the magnetization conduct within a factor "
               "of 1.0000000000010001e12, more than the 1e12 the current flow can resolve"},
        Across{"StripesBeyondTheSolve",
               {{DesignKey::kStripeRatio, "1e-200"}},
               "--stripe-ratio: the film along and across the magnetization and the stripes "
               "conduct within a factor of 1e200, more than the 1e12 the current flow can "
               "resolve"},
        Across{"DecayFarBelowTheCell",
               {{DesignKey::kDecayLength, "1e-160"}},
               "--decay-length and --cell: a decay length of 1e-160 µm is under 1e-100 of the "
               "cell (0.05 µm): too short to compute with"},
        Across{"ResistanceBeyondWhatAResultHolds",
               {{DesignKey::kResistivity, "1e-300"}},
               "--resistivity and --thickness: the film's resistance ρ⊥·W/(Hs·t) of "
               "9.999999999999999e-301 Ω is below 1e-250 Ω, beyond what a result can hold"},
        Across{"CurrentDensityBeyondWhatAResultHolds",
               {{DesignKey::kTrackWidth, "1e-300"},
                {DesignKey::kStripeHeight, "1e-300"},
                {DesignKey::kCell, "1e-301"},
                {DesignKey::kDecayLength, "1e-301"}},
               "--stripe-height and --thickness: the current density at 1 mA, 1 mA/(Hs·t), is "
               "above 1e250 A/m², beyond what a result can hold"},
        Across{"ZeroInSIUnits",
               {{DesignKey::kThickness, "1e-320"}},
               "--thickness: 1e-320 nm is too small: it is 0 in SI units"},
        Across{"TurnedCurrentWithStripes",
               {{DesignKey::kCurrentAngle, "45"}, {DesignKey::kStripeRatio, "20"}},
               "--current-angle and the stripes (--stripe-angle, --stripe-pitch, --stripe-width, "
               "--stripe-ratio): a turned current and explicit stripes are both the barber "
               "poles; give one of them"},
        Across{"ExactCurrentAboveTheBudget",
               {{DesignKey::kRows, "4096"},
                {DesignKey::kCols, "4096"},
                {DesignKey::kResistance, "current"}},
               "--rows and --cols: current flow on 4096 x 4096 nodes needs about 3.60 GiB, more "
               "than the budget of 2.00 GiB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SensorDesigns, BoundsAtAMeshTheCurrentFlowCannotHoldAreAllowed) {
    const Checked<SensorDesign> design = DesignOf({{DesignKey::kCell, "1nm"},
                                                   {DesignKey::kStripeHeight, "4"},
                                                   {DesignKey::kResistance, "bounds"}});
    EXPECT_TRUE(design.ok()) << design.Reason();
}

TEST(SensorDesigns, NameWhatDiffers) {
    SensorDesign a;
    a.model = Model::kPhysical;
    SensorDesign b = a;
    b.physical.cell_um = 0.025;
    b.resistance = ResistanceMethod::kBounds;
    EXPECT_EQ(Differences(a, b), (std::vector<std::string_view>{"cell", "resistance"}));
    EXPECT_EQ(Differences(a, SensorDesign{}).front(), "model");
}

// ------------------------------------------------------------ design files

class DesignFiles : public ::testing::TestWithParam<SensorDesign> {};

TEST_P(DesignFiles, ReadBackAsTheSameDesign) {
    const SensorDesign& design = GetParam();
    const std::string json = DesignJson(design);
    const Checked<DesignReader> reader = DesignReaderFromJson(json);
    ASSERT_TRUE(reader.ok()) << reader.Reason() << "\n" << json;
    const Checked<SensorDesign> read = reader.Value().Design(Dashed);
    ASSERT_TRUE(read.ok()) << read.Reason();
    EXPECT_EQ(read.Value(), design) << json;
}

SensorDesign ExactOf(float bias, float rate, float amr) {
    SensorDesign d;
    d.exact.bias = bias;
    d.exact.rate = rate;
    d.exact.amr = amr;
    d.exact.sweeps = 31;
    return d;
}

SensorDesign PhysicalWithStripes() {
    SensorDesign d;
    d.model = Model::kPhysical;
    d.physical.stripes = true;
    d.physical.stripe_angle_deg = -45;
    d.physical.cell_um = 0.1;
    d.physical.bias_angle_deg = 180.0 / 7;
    d.resistance = ResistanceMethod::kBounds;
    d.window = 0.05;
    d.points = 41;
    return d;
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignFiles,
                         ::testing::Values(SensorDesign{}, ExactOf(0.7f, 0.01f, 0.1f),
                                           ExactOf(1e-30f, 0.3333333f, -0.5f),
                                           PhysicalWithStripes()));

// Every physical value is written with its unit, so no reader has to know
// which unit a key's number is in.
TEST(DesignFiles, WriteEveryValueWithItsUnit) {
    SensorDesign d;
    d.model = Model::kPhysical;
    d.physical.stripes = true;
    EXPECT_EQ(DesignJson(d),
              "{\n"
              "  \"track-width\": \"4 µm\",\n"
              "  \"stripe-height\": \"2 µm\",\n"
              "  \"thickness\": \"20 nm\",\n"
              "  \"decay-length\": \"0.5 µm\",\n"
              "  \"bias-angle\": \"45 deg\",\n"
              "  \"max-angle\": \"57.29577951308232 deg\",\n"
              "  \"resistivity\": \"20 µΩ·cm\",\n"
              "  \"amr-ratio\": \"2 %\",\n"
              "  \"cell\": \"0.05 µm\",\n"
              "  \"current-angle\": \"0 deg\",\n"
              "  \"stripe-angle\": \"45 deg\",\n"
              "  \"stripe-pitch\": \"1 µm\",\n"
              "  \"stripe-width\": \"0.4 µm\",\n"
              "  \"stripe-ratio\": 10,\n"
              "  \"window\": 0.1,\n"
              "  \"resistance\": \"current\",\n"
              "  \"points\": 101\n"
              "}\n");
    // The default max angle is 1 rad to the bit, and so is what reads back.
    EXPECT_EQ(d.Physical().max_angle, 1.0);
    EXPECT_EQ(d.Physical().bias_angle, kPi / 4);
}

// Files written before every value had its unit hold bare numbers, the bias
// and the largest angle in rad: they read as they always did.
TEST(DesignFiles, WrittenBeforeReadAsTheyAlwaysDid) {
    const Checked<DesignReader> reader = DesignReaderFromJson(
        R"({"track-width": 4, "stripe-height": 2, "thickness": 20, "decay-length": 0.5, )"
        R"("bias-angle": 0.7853981633974483, "max-angle": 1, "resistivity": 20, )"
        R"("amr-ratio": 2, "cell": 0.05, "current-angle": 30, "window": 0.1, )"
        R"("resistance": "current", "points": 101})");
    ASSERT_TRUE(reader.ok()) << reader.Reason();
    const Checked<SensorDesign> design = reader.Value().Design(Dashed);
    ASSERT_TRUE(design.ok()) << design.Reason();
    PhysicalDesign expected;
    expected.current_angle = kPi / 6;
    EXPECT_EQ(design.Value().Physical(), expected);
    // The same numbers as texts are in the options' units, degrees.
    const Checked<DesignReader> texts = DesignReaderFromJson(R"({"bias-angle": "45"})");
    ASSERT_TRUE(texts.ok());
    EXPECT_EQ(texts.Value().Design(Dashed).Value().Physical().bias_angle, kPi / 4);
}

TEST(DesignFiles, TakeUnitsAndWholeNumbersAsWritersGiveThem) {
    const Checked<DesignReader> reader = DesignReaderFromJson(
        R"({"track-width": "3um", "thickness": "0.03um", "bias-angle": "30deg", "points": 21.0})");
    ASSERT_TRUE(reader.ok()) << reader.Reason();
    const Checked<SensorDesign> design = reader.Value().Design(Dashed);
    ASSERT_TRUE(design.ok()) << design.Reason();
    EXPECT_EQ(design.Value().physical.track_width_um, 3);
    EXPECT_EQ(design.Value().physical.thickness_nm, 30);
    EXPECT_EQ(design.Value().physical.bias_angle_deg, 30);
    EXPECT_EQ(design.Value().points, 21);
}

TEST(DesignFiles, ReadANumberFromItsTextAsTheCommandLineDoes) {
    // The single nearest 0.1000000015 is not the single nearest the double
    // nearest it; the file's text decides, as an option's does.
    const Checked<DesignReader> reader = DesignReaderFromJson(R"({"rate": 0.1000000015})");
    ASSERT_TRUE(reader.ok());
    const Checked<DesignValue> option = DesignValueFromText(DesignKey::kRate, "0.1000000015");
    ASSERT_TRUE(option.ok());
    EXPECT_EQ(reader.Value().Design(Dashed).Value().exact.rate, std::get<float>(option.Value()));
}

struct BadFile {
    const char* name;
    std::string_view json;
    const char* reason;
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class BadDesignFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadDesignFiles, AreRefusedInOneLineNamingTheKey) {
    const Checked<DesignReader> reader = DesignReaderFromJson(GetParam().json);
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.Reason().substr(0, std::string(GetParam().reason).size()), GetParam().reason);
    EXPECT_EQ(reader.Reason().find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadDesignFiles,
    ::testing::Values(
        BadFile{"UnknownKey", R"({"colour": 1})", "unknown key 'colour' (bias, rate,"},
        BadFile{"List", R"({"rate": [0.1]})", "key 'rate': a list is not a value"},
        BadFile{"Object", R"({"rate": {"a": 1}})", "key 'rate': an object is not a value"},
        BadFile{"Boolean", R"({"cell": true})", "key 'cell': true or false is not a value"},
        BadFile{"Null", R"({"cell": null})", "key 'cell': null is not a value"},
        BadFile{"Invalid", R"({"rate": 1.5})", "key 'rate': '1.5' is outside 0 to 1"},
        BadFile{"BadUnit", R"({"cell": "5mm"})", "key 'cell': '5mm' is not a length"},
        BadFile{"Fraction", R"({"sweeps": 3.5})", "key 'sweeps': '3.5' is not a whole number"},
        BadFile{"Twice", R"({"rate": 0.1, "rate": 0.2})", "key 'rate' is given twice"},
        BadFile{"NotAnObject", "[1, 2]", "the text is not one JSON object of parameters"},
        BadFile{"NotJson", "{\"rate\": 0.1", "the text is not JSON (at byte"},
        BadFile{"Empty", "", "the text is not JSON"},
        // Nothing may follow the object: the JSON reader would end the text
        // at a NUL.
        BadFile{"NulThenGarbage", "{\"cell\": 0.5}\0garbage }}}"sv,
                "the text goes on after its JSON object (a NUL at byte 14)"},
        BadFile{"NulInside", "{\"cell\": 0.5\0}"sv, "the text is not JSON (at byte 13)"},
        BadFile{"SecondObject", R"({"cell": 0.5} {"cell": 1})",
                "the text goes on after its JSON object (at byte 15)"},
        BadFile{"Word", R"({"cell": 0.5} x)",
                "the text goes on after its JSON object (at byte 15)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the micromagnetic model

struct MagneticText {
    const char* name;
    DesignKey key;
    const char* text;
    DesignValue value;  // in the option's unit
};

void PrintTo(const MagneticText& c, std::ostream* os) {
    *os << c.name;
}

class MicromagneticTexts : public ::testing::TestWithParam<MagneticText> {};

TEST_P(MicromagneticTexts, ReadInTheOptionsUnit) {
    const Checked<DesignValue> value = DesignValueFromText(GetParam().key, GetParam().text);
    ASSERT_TRUE(value.ok()) << value.Reason();
    if (std::holds_alternative<double>(GetParam().value)) {
        ASSERT_TRUE(std::holds_alternative<double>(value.Value()));
        EXPECT_NEAR(std::get<double>(value.Value()), std::get<double>(GetParam().value),
                    1e-12 * std::fabs(std::get<double>(GetParam().value)));
    } else {
        EXPECT_EQ(value.Value(), GetParam().value);
    }
}

constexpr double kMu0 = 4e-7 * std::numbers::pi;

INSTANTIATE_TEST_SUITE_P(
    Units, MicromagneticTexts,
    ::testing::Values(
        MagneticText{"MsBare", DesignKey::kMs, "800", 800.0},
        MagneticText{"MsInAmperes", DesignKey::kMs, "860000 A/m", 860.0},
        MagneticText{"MsAsTesla", DesignKey::kMs, "1T", 1e-3 / kMu0},
        MagneticText{"ExchangeInJoules", DesignKey::kExchange, "1.3e-11 J/m", 13.0},
        MagneticText{"AnisotropyInKilojoules", DesignKey::kAnisotropy, "0.5 kJ/m³", 500.0},
        MagneticText{"AnisotropyNegative", DesignKey::kAnisotropy, "-2e3 J/m3", -2000.0},
        MagneticText{"FieldInOersted", DesignKey::kFrom, "-25 Oe", -25 / (4 * std::numbers::pi)},
        MagneticText{"FieldAsMillitesla", DesignKey::kTo, "2.5mT", 2.5e-6 / kMu0},
        MagneticText{"GapZero", DesignKey::kHardBiasGap, "0", 0.0},
        MagneticText{"DecayInNanometres", DesignKey::kFieldDecay, "300 nm", 0.3},
        MagneticText{"EasyAxisAngle", DesignKey::kEasyAxis, "30deg", 30.0},
        MagneticText{"EasyAxisVector", DesignKey::kEasyAxis, "1, 1, 0", Vector3{1, 1, 0}},
        MagneticText{"BiasInPlane", DesignKey::kBiasField, "5 0", Vector3{5, 0, 0}},
        MagneticText{"BiasWithUnit", DesignKey::kBiasField, "2000,0,500 A/m", Vector3{2, 0, 0.5}},
        MagneticText{"Branches", DesignKey::kBranches, "down", micromagnetic::Branches::kDown}),
    [](const auto& info) { return std::string(info.param.name); });

class MicromagneticRefusals : public ::testing::TestWithParam<MagneticText> {};

TEST_P(MicromagneticRefusals, NameTheValidForm) {
    const Checked<DesignValue> value = DesignValueFromText(GetParam().key, GetParam().text);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.Reason(),
              "is not " + std::string(DesignParameterOf(GetParam().key).valid_form));
}

INSTANTIATE_TEST_SUITE_P(
    Values, MicromagneticRefusals,
    ::testing::Values(MagneticText{"MsZero", DesignKey::kMs, "0", 0.0},
                      MagneticText{"MsInOersted", DesignKey::kMs, "10 Oe", 0.0},
                      MagneticText{"ExchangeNegative", DesignKey::kExchange, "-1", 0.0},
                      MagneticText{"DampingNegative", DesignKey::kDamping, "-0.1", 0.0},
                      MagneticText{"GapNegative", DesignKey::kHardBiasGap, "-10nm", 0.0},
                      MagneticText{"FieldInGauss", DesignKey::kFrom, "3 G", 0.0},
                      MagneticText{"EasyAxisZero", DesignKey::kEasyAxis, "0,0,0", 0.0},
                      MagneticText{"BiasOneNumber", DesignKey::kBiasField, "5 kA/m", 0.0},
                      MagneticText{"BiasFourNumbers", DesignKey::kBiasField, "1,2,3,4", 0.0},
                      MagneticText{"BiasEmptyComponent", DesignKey::kBiasField, "5,,0", 0.0},
                      MagneticText{"BiasTrailingComma", DesignKey::kBiasField, "5,0,", 0.0},
                      MagneticText{"BranchesWord", DesignKey::kBranches, "sideways", 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MicromagneticDesigns, TheMaterialSelectsTheModelAndOtherModelsAreRefused) {
    const Checked<SensorDesign> magnetic =
        DesignOf({{DesignKey::kTrackWidth, "1um"}, {DesignKey::kMs, "860"}});
    ASSERT_TRUE(magnetic.ok()) << magnetic.Reason();
    EXPECT_EQ(magnetic.Value().model, Model::kMicromagnetic);
    EXPECT_EQ(magnetic.Value().Micromagnetic().material.ms, 860e3);
    EXPECT_EQ(magnetic.Value().Micromagnetic().track_width, 1e-6);
    EXPECT_EQ(magnetic.Value().Method(), ResistanceMethod::kCurrent);
    EXPECT_EQ(DesignOf({{DesignKey::kTrackWidth, "1um"}}).Value().model, Model::kPhysical);
    EXPECT_EQ(DesignOf({{DesignKey::kDecayLength, "1"}, {DesignKey::kMs, "800"}}).Reason(),
              "--decay-length is a parameter of the physical model and --ms one of the "
              "micromagnetic model; give parameters of one model");
    EXPECT_EQ(DesignOf({{DesignKey::kBias, "1"}, {DesignKey::kHardBias, "500"}}).Reason(),
              "--bias is a parameter of the exact model and --hard-bias one of the "
              "micromagnetic model; give parameters of one model");
    EXPECT_EQ(DesignOf({{DesignKey::kMs, "800"}, {DesignKey::kResistance, "bounds"}}).Reason(),
              "--resistance bounds: the micromagnetic model's resistance is the current flow "
              "through its cells");
    EXPECT_EQ(DesignOf({{DesignKey::kFrom, "5"}, {DesignKey::kTo, "5000 A/m"}}).Reason(),
              "--from and --to: a path needs two fields, both are 5 kA/m");
    EXPECT_EQ(DesignOf({{DesignKey::kMs, "800"}, {DesignKey::kCell, "1.5"}}).Reason(),
              "--cell and --stripe-height: a cell of 1.5 µm is above half the stripe height of "
              "2 µm");
}

TEST(MicromagneticDesigns, InSIUnitsWithMagnetsAndADecayingField) {
    const Checked<SensorDesign> read = DesignOf({{DesignKey::kEasyAxis, "90"},
                                                 {DesignKey::kBiasField, "1, 2, 3"},
                                                 {DesignKey::kHardBias, "600"},
                                                 {DesignKey::kHardBiasGap, "50nm"},
                                                 {DesignKey::kFieldDecay, "0.5"},
                                                 {DesignKey::kFieldAngle, "0"},
                                                 {DesignKey::kBranches, "up"},
                                                 {DesignKey::kPoints, "11"}});
    ASSERT_TRUE(read.ok()) << read.Reason();
    const micromagnetic::MicromagneticDesign d = read.Value().Micromagnetic();
    EXPECT_NEAR(d.material.easy_axis.x, 0, 1e-16);
    EXPECT_EQ(d.material.easy_axis.y, 1);
    EXPECT_EQ(d.bias_field, (magnetics::Vec3{1e3, 2e3, 3e3}));
    ASSERT_TRUE(d.hard_bias);
    EXPECT_EQ(d.hard_bias->remanence, 600e3);
    EXPECT_EQ(d.hard_bias->gap, 50e-9);
    EXPECT_EQ(d.field_decay, 0.5e-6);
    EXPECT_EQ(d.field_angle, 0);
    const micromagnetic::LoopRange range = read.Value().Range();
    EXPECT_EQ(range.from, -20e3);
    EXPECT_EQ(range.to, 20e3);
    EXPECT_EQ(range.points, 11);
    EXPECT_EQ(range.branches, micromagnetic::Branches::kUp);
    // Its figures are read at zero field, which a path from 5 to 10 misses.
    SensorDesign missing = read.Value();
    missing.micromagnetic.from_ka_m = 5;
    missing.micromagnetic.to_ka_m = 10;
    EXPECT_EQ(CheckMetricsRange(missing, Dashed).Reason(),
              "--from and --to: the figures are read at zero field, and 5 to 10 kA/m does not "
              "reach it");
    EXPECT_EQ(CheckMetricsRange(read.Value(), Dashed).Reason(), "");
}

TEST(MicromagneticDesigns, ReadBackFromTheirTextsAndDesignFiles) {
    const Checked<SensorDesign> design = DesignOf({{DesignKey::kMs, "1 T"},
                                                   {DesignKey::kEasyAxis, "1,1,0"},
                                                   {DesignKey::kBiasField, "2.5 0"},
                                                   {DesignKey::kFieldDecay, "200nm"},
                                                   {DesignKey::kBranches, "down"},
                                                   {DesignKey::kStripeRatio, "20"}});
    ASSERT_TRUE(design.ok()) << design.Reason();
    // Written texts name the resistance method.
    SensorDesign written = design.Value();
    written.resistance = ResistanceMethod::kCurrent;
    DesignReader again;
    for (const auto& [name, text] : DesignTexts(design.Value())) {
        if (text.empty()) continue;
        ASSERT_EQ(again.Set(FindDesignParameter(name)->key, text).Reason(), "")
            << name << " " << text;
    }
    EXPECT_EQ(again.Design(Dashed).Value(), written);
    EXPECT_EQ(DesignText(design.Value(), DesignKey::kBiasField), "2.5 0 0");
    EXPECT_EQ(DesignText(design.Value(), DesignKey::kEasyAxis), "1 1 0");
    const Checked<DesignReader> file = DesignReaderFromJson(DesignJson(design.Value()));
    ASSERT_TRUE(file.ok()) << file.Reason();
    EXPECT_EQ(file.Value().Design(Dashed).Value(), written);
    // A uniform field writes no decay.
    SensorDesign uniform = design.Value();
    uniform.micromagnetic.field_decay_um.reset();
    EXPECT_EQ(DesignText(uniform, DesignKey::kFieldDecay), "");
    EXPECT_EQ(DesignJson(uniform).find("field-decay"), std::string::npos);
}

// ------------------------------------------------------------ runs and figures

TEST(SensorRuns, TheExactModelWithItsOwnMethodIsTheWindowsRunToTheBit) {
    const SensorDesign design;
    const SensorMetrics metrics = MetricsOfDesign(design);
    const Metrics own = DesignMetrics(design.ExactCase());
    EXPECT_EQ(SensorMetricsJson(design, metrics), MetricsJson(design.ExactCase(), own));
    EXPECT_EQ(
        SensorMetricsCsvHeader(design) + SensorMetricsCsvRow(design, metrics),
        MetricsCsvHeader() + ParameterCsvCells(design.ExactCase()) + "," + FigureCsvCells(own));
    const SensorRun run = RunSensor(design, MediaFieldFromPosition(37));
    EXPECT_EQ(run.resistance, RelaxAt(37).resistance);
}

TEST(SensorRuns, CurrentFlowInTheExactModelIsNearItsBounds) {
    SensorDesign design;
    design.resistance = ResistanceMethod::kCurrent;
    const SensorRun run = RunSensor(design, 0.5);
    EXPECT_TRUE(run.converged);
    // The flow runs between the nodes (31 x 15 cells), the bounds over the
    // nodes as cells (32 x 16): the same aspect to a few percent.
    EXPECT_NEAR(run.resistance / RelaxAt(50).resistance, 31.0 / 15 / 2, 0.01);
    EXPECT_EQ(run.current_density.size(), 2u * 15 * 31);
}

TEST(SensorRuns, APhysicalRunGivesAnglesAndCurrentOnItsMesh) {
    SensorDesign design;
    design.model = Model::kPhysical;
    design.physical.cell_um = 0.25;  // 9 x 17 nodes
    const SensorRun run = RunSensor(design, -1);
    EXPECT_EQ(run.mesh.rows, 9);
    EXPECT_EQ(run.mesh.cols, 17);
    EXPECT_EQ(run.AngleAt(0, 5), -1.0);  // the air-bearing edge at full negative field
    EXPECT_EQ(run.AngleAt(8, 5), 0.0);   // the pinned back edge
    EXPECT_EQ(run.current_density.size(), 2u * 8 * 16);
    const SensorCurve curve = RunSensorCurve(design, std::vector<double>{-1});
    EXPECT_EQ(curve.points.front().resistance, run.resistance);
}

TEST(SensorRuns, FieldsBetweenMatchTheMetricsFieldsInTheExactModel) {
    const std::vector<double> fields = FieldsBetween(Model::kExact, 0, 1, 101);
    for (int k = 0; k < 101; ++k)
        EXPECT_EQ(fields[k], FieldAtPoint(k, 101));
    const std::vector<double> two_sided = MetricsFields([] {
        SensorDesign d;
        d.model = Model::kPhysical;
        d.points = 5;
        return d;
    }());
    EXPECT_EQ(two_sided, (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
    // An even count gets zero field added in the middle: R(0) is run, never
    // interpolated.
    for (const int points : {2, 4}) {
        SensorDesign d;
        d.model = Model::kPhysical;
        d.points = points;
        const std::vector<double> even = MetricsFields(d);
        std::vector<double> expected = EvenFields(points);
        expected.insert(expected.begin() + points / 2, 0.0);
        EXPECT_EQ(even, expected) << points;
    }
}

}  // namespace
}  // namespace velmorin

// The engine's film as the front ends give it: the texts every parameter
// takes and refuses, and the film made of them.
#include "design/magnetic_film.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "support/resource_pool.h"

namespace velmorin {
namespace {

using magnetics::Vec3;

constexpr double kMu0 = magnetics::kMu0;

struct TextCase {
    MagneticKey key;
    const char* text;
    bool ok;
    Vec3 want;           // the value read (a number in want.x), SI units
    const char* reason;  // a part of the refusal
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << MagneticParameterOf(c.key).name << " '" << c.text << "'";
}

MagneticInputs Read(MagneticKey key, const char* text, std::string& problem) {
    MagneticInputs inputs;
    problem = SetMagneticParameter(inputs, key, text);
    return inputs;
}

Vec3 ValueOf(const MagneticInputs& in, MagneticKey key) {
    switch (key) {
        case MagneticKey::kMs:
            return {in.material.ms, 0, 0};
        case MagneticKey::kExchange:
            return {in.material.exchange, 0, 0};
        case MagneticKey::kAnisotropy:
            return {in.material.anisotropy, 0, 0};
        case MagneticKey::kEasyAxis:
            return in.material.easy_axis;
        case MagneticKey::kDamping:
            return {in.material.damping, 0, 0};
        case MagneticKey::kField:
            return in.field;
        case MagneticKey::kBiasField:
            return in.bias_field;
        case MagneticKey::kCells:
            return in.cells ? Vec3{double((*in.cells)[0]), double((*in.cells)[1]), 0} : Vec3{};
        case MagneticKey::kThickness:
            return {in.thickness_nm, 0, 0};
        default:
            return {in.cell_um, 0, 0};
    }
}

class MagneticTexts : public testing::TestWithParam<TextCase> {};

// Each text read in its unit (1e-15 relative: one rounding from extended
// precision), or refused with the reason.
TEST_P(MagneticTexts, ReadInTheirUnitsOrRefused) {
    const TextCase& c = GetParam();
    std::string problem;
    const MagneticInputs in = Read(c.key, c.text, problem);
    if (!c.ok) {
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_EQ(in, MagneticInputs{}) << "a refused text leaves the inputs as they were";
        return;
    }
    ASSERT_EQ(problem, "");
    const Vec3 got = ValueOf(in, c.key);
    const double scale = std::max(magnetics::Norm(c.want), 1e-300);
    EXPECT_LE(magnetics::Norm(got - c.want), 1e-15 * scale)
        << got.x << " " << got.y << " " << got.z;
}

constexpr double kDeg = std::numbers::pi / 180;

INSTANTIATE_TEST_SUITE_P(
    Forms, MagneticTexts,
    testing::Values(
        TextCase{MagneticKey::kMs, "800", true, {800e3, 0, 0}, ""},
        TextCase{MagneticKey::kMs, "8e5 A/m", true, {8e5, 0, 0}, ""},
        TextCase{MagneticKey::kMs, "1.1kA/m", true, {1100, 0, 0}, ""},
        TextCase{MagneticKey::kMs, "0", false, {}, "above 0"},
        TextCase{MagneticKey::kMs, "-5", false, {}, "above 0"},
        TextCase{MagneticKey::kMs, "800 mT", false, {}, "in kA/m"},
        TextCase{MagneticKey::kExchange, "13", true, {13e-12, 0, 0}, ""},
        TextCase{MagneticKey::kExchange, "1.3e-11 J/m", true, {1.3e-11, 0, 0}, ""},
        TextCase{MagneticKey::kExchange, "0", true, {0, 0, 0}, ""},
        TextCase{MagneticKey::kExchange, "-1", false, {}, "0 or above"},
        TextCase{MagneticKey::kAnisotropy, "-500 J/m3", true, {-500, 0, 0}, ""},
        TextCase{MagneticKey::kAnisotropy, "0.5 kJ/m3", true, {500, 0, 0}, ""},
        TextCase{MagneticKey::kAnisotropy, "1e5 J/m³", true, {1e5, 0, 0}, ""},
        TextCase{MagneticKey::kAnisotropy, "5 J/m", false, {}, "anisotropy constant"},
        TextCase{MagneticKey::kEasyAxis, "90", true, {std::cos(90 * kDeg), 1, 0}, ""},
        TextCase{MagneticKey::kEasyAxis, "1,1,0", true, {std::sqrt(0.5), std::sqrt(0.5), 0}, ""},
        TextCase{MagneticKey::kEasyAxis, "0,0,0", false, {}, "a direction"},
        TextCase{MagneticKey::kDamping, "0", true, {0, 0, 0}, ""},
        TextCase{MagneticKey::kDamping, "-0.1", false, {}, "0 or above"},
        TextCase{
            MagneticKey::kField, "-24.6,4.3,0 mT", true, {-24.6e-3 / kMu0, 4.3e-3 / kMu0, 0}, ""},
        TextCase{MagneticKey::kField, "1, 2, 3", true, {1000, 2000, 3000}, ""},
        TextCase{MagneticKey::kField,
                 "10 Oe@90",
                 true,
                 {10 * 1000 / (4 * std::numbers::pi) * std::cos(90 * kDeg),
                  10 * 1000 / (4 * std::numbers::pi), 0},
                 ""},
        TextCase{MagneticKey::kField,
                 "0.01T @ 0.5rad",
                 true,
                 {0.01 / kMu0 * std::cos(0.5), 0.01 / kMu0* std::sin(0.5), 0},
                 ""},
        TextCase{MagneticKey::kBiasField, "5,0,0 A/m", true, {5, 0, 0}, ""},
        TextCase{MagneticKey::kField, "10", false, {}, "without a direction"},
        TextCase{MagneticKey::kField, "1 mT,2,3", false, {}, "X,Y,Z"},
        TextCase{MagneticKey::kField, "1,2", false, {}, "X,Y,Z"},
        TextCase{MagneticKey::kField, "1,2,3 G", false, {}, "Oe, mT or T"},
        TextCase{MagneticKey::kCells, "128,32", true, {128, 32, 0}, ""},
        TextCase{MagneticKey::kCells, "0,32", false, {}, "whole numbers from 1"},
        TextCase{MagneticKey::kCells, "20000,1", false, {}, "16384"},
        TextCase{MagneticKey::kThickness, "3", true, {3, 0, 0}, ""},
        TextCase{MagneticKey::kCell, "5 nm", true, {0.005, 0, 0}, ""},
        TextCase{MagneticKey::kCell, "5 kA/m", false, {}, "a length"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MagneticTimes, InTheirUnitsAboveZero) {
    EXPECT_EQ(TimeFromText("1").Value(), 1e-9);
    EXPECT_EQ(TimeFromText("10 ps").Value(), 1e-11);
    EXPECT_EQ(TimeFromText("2µs").Value(), 2e-6);
    EXPECT_FALSE(TimeFromText("0").ok());
    EXPECT_FALSE(TimeFromText("-1 ns").ok());
    EXPECT_FALSE(TimeFromText("1 min").ok());
    EXPECT_EQ(FieldMagnitudeFromText("-50").Value(), -50e3);
    EXPECT_FALSE(FieldMagnitudeFromText("1,2,3").ok());
}

// The film covers the element exactly: the cells nearest the size asked
// for, stretched; or the counts given. The texts of the defaults read back.
TEST(MagneticFilm, CellsCoverTheFilm) {
    MagneticInputs in;
    ASSERT_EQ(SetMagneticParameter(in, MagneticKey::kTrackWidth, "500nm"), "");
    ASSERT_EQ(SetMagneticParameter(in, MagneticKey::kStripeHeight, "125 nm"), "");
    ASSERT_EQ(SetMagneticParameter(in, MagneticKey::kThickness, "3"), "");
    ASSERT_EQ(SetMagneticParameter(in, MagneticKey::kCell, "4.1nm"), "");
    const auto named = [](std::string_view n) { return "--" + std::string(n); };
    const Checked<magnetics::Film> film = MagneticFilmOf(in, named);
    ASSERT_TRUE(film.ok()) << film.Reason();
    const magnetics::Mesh& mesh = film.Value().mesh;
    EXPECT_EQ(mesh.nx, 122);  // 500 / 4.1 = 121.95
    EXPECT_EQ(mesh.ny, 30);   // 125 / 4.1 = 30.49
    EXPECT_DOUBLE_EQ(mesh.nx * mesh.dx, 500e-9);
    EXPECT_EQ(mesh.dz, 3e-9);
    ASSERT_EQ(SetMagneticParameter(in, MagneticKey::kCells, "128,32"), "");
    EXPECT_EQ(MagneticFilmOf(in, named).Value().mesh.dx, 500e-9 / 128);

    const MagneticInputs defaults;
    for (const MagneticParameterForm& form : MagneticParameterForms()) {
        const std::string text = MagneticText(defaults, form.key);
        if (text.empty()) continue;
        MagneticInputs back;
        EXPECT_EQ(SetMagneticParameter(back, form.key, text), "") << form.name << " " << text;
        EXPECT_EQ(back, defaults) << form.name << " " << text;
    }
}

TEST(MagneticFilm, RefusedBeyondTheSidesTheLimitsAndTheBudget) {
    const auto named = [](std::string_view n) { return "--" + std::string(n); };
    MagneticInputs in;
    ASSERT_EQ(SetMagneticParameter(in, MagneticKey::kCell, "3um"), "");
    EXPECT_NE(MagneticFilmOf(in, named).Reason().find("--cell and --stripe-height"),
              std::string::npos);
    ASSERT_EQ(SetMagneticParameter(in, MagneticKey::kCell, "0.1nm"), "");
    EXPECT_NE(MagneticFilmOf(in, named).Reason().find("more than the engine takes"),
              std::string::npos)
        << MagneticFilmOf(in, named).Reason();
    ASSERT_EQ(SetMagneticParameter(in, MagneticKey::kCells, "4000,4000"), "");
    const std::string budget = MagneticFilmOf(in, named).Reason();
    EXPECT_NE(budget.find("--cells: 4000 x 4000 cells need about"), std::string::npos) << budget;
    EXPECT_NE(budget.find("budget"), std::string::npos);
    EXPECT_GT(MagneticRunBytes({4000, 4000, 1e-9, 1e-9, 1e-9}, 1), kMemoryBudgetBytes);
}

TEST(MagneticFilm, ExchangeLengthOfPermalloy) {
    magnetics::Material permalloy;  // 800 kA/m, 13 pJ/m
    EXPECT_NEAR(ExchangeLength(permalloy), 5.686e-9, 1e-12);
}

}  // namespace
}  // namespace velmorin

// The Inspector's Bridge tab alone, offscreen: the bridge of a design shown
// as the core computes it, read at the Inspector's field; values typed as a
// user types them, refused in the command line's words; the window's design,
// which has none.
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "bridge/bridge.h"
#include "inspector/bridge_page.h"
#include "support/message_text.h"
#include "support/number_text.h"
#include "views/plot_axes.h"

namespace {

using velmorin::BridgeKey;
using velmorin::BridgePage;

constexpr int kWaitMs = 60000;

velmorin::SensorDesign Coarse() {
    velmorin::SensorDesign design;
    design.model = velmorin::Model::kPhysical;
    design.physical.cell_um = 0.25;
    design.physical.bias_angle_deg = 0;
    design.points = 21;
    return design;
}

bool Arrived(const BridgePage& page) {
    return QTest::qWaitFor([&] { return !page.Computing() && page.Result().has_value(); }, kWaitMs);
}

QString Six(double value, const char* unit) {
    return velmorin::SignificantNumber(value, 6, ".") + QLatin1Char(' ') + QString::fromUtf8(unit);
}

void Type(QLineEdit* entry, const QString& text) {
    entry->setFocus();
    entry->selectAll();
    QTest::keyClicks(entry, text);
    QTest::keyClick(entry, Qt::Key_Return);
}

TEST(BridgePage, ShowsTheBridgeOfTheDesignShownReadAtTheField) {
    BridgePage page;
    page.SetField(0.5);
    page.ShowDesign(Coarse());
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kOffset)->text(), "computing…");
    ASSERT_TRUE(Arrived(page));
    const velmorin::BridgeResult expected = velmorin::RunBridge(Coarse(), {});
    const velmorin::BridgeFigures& f = expected.figures;
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kSensitivity)->text(),
              Six(f.sensitivity_mv_per_v, "mV/V per full field"));
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kBridgeResistance)->text(),
              Six(f.bridge_resistance_ohm, "Ω"));
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kNoiseAt1kHz)->text(),
              Six(f.noise_at_1khz_nv, "nV/√Hz"));
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kDetectivityAt1Hz)->text(),
              Six(*f.detectivity_at_1hz, "full field/√Hz"));
    // The field 0.5 is a point of the sweep (21 points from -1 to 1).
    const velmorin::BridgePoint& at_half = expected.curve[15];
    ASSERT_EQ(at_half.field, 0.5);
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kOutput)->text(), Six(at_half.output_mv_per_v, "mV/V"));
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kOutput)->toolTip(),
              QString::fromStdString(velmorin::TextFromFloat(at_half.output_mv_per_v)) + " mV/V");
    // Halfway between two points, halfway between their outputs.
    page.SetField(0.55);
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kOutput)->text(),
              Six(at_half.output_mv_per_v +
                      0.5 * (expected.curve[16].output_mv_per_v - at_half.output_mv_per_v),
                  "mV/V"));
    EXPECT_EQ(page.Note()->text(), "");
}

// A micromagnetic element's path has two branches: the output read at a
// field is their mean, as the figures read it, and its hysteresis is shown
// (a physical element has none to show).
TEST(BridgePage, ReadsAMicromagneticPathAtItsBranchesMean) {
    velmorin::SensorDesign design = Coarse();
    design.model = velmorin::Model::kMicromagnetic;
    design.micromagnetic.bias_field_ka_m = {5, 0, 0};
    design.points = 11;
    BridgePage page;
    page.SetField(4);  // kA/m, a point of the path from -20 to 20
    page.ShowDesign(design);
    ASSERT_TRUE(Arrived(page));
    const velmorin::BridgeResult expected = velmorin::RunBridge(design, {});
    double sum = 0;
    int found = 0;
    for (const velmorin::BridgePoint& p : expected.curve) {
        if (p.field != 4) continue;
        sum += p.output_mv_per_v;
        ++found;
    }
    ASSERT_EQ(found, 2);
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kOutput)->toolTip(),
              QString::fromStdString(velmorin::TextFromFloat(sum / 2)) + " mV/V");
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kSensitivity)->text(),
              Six(expected.figures.sensitivity_mv_per_v, "mV/V per kA/m"));
    ASSERT_TRUE(expected.figures.hysteresis_mv_per_v);
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kHysteresis)->text(),
              Six(*expected.figures.hysteresis_mv_per_v, "mV/V"));
    page.ShowDesign(Coarse());
    ASSERT_TRUE(Arrived(page));
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kHysteresis)->text(), "\u2013");
}

TEST(BridgePage, UsesTheValuesTypedAndRefusesWhatTheCommandLineRefuses) {
    BridgePage page;
    page.ShowDesign(Coarse());
    ASSERT_TRUE(Arrived(page));
    Type(page.Entry(BridgeKey::kSupply), "3.3");
    Type(page.Entry(BridgeKey::kMismatch), "1");
    ASSERT_TRUE(Arrived(page));
    EXPECT_EQ(page.Inputs().supply_v, 3.3);
    EXPECT_EQ(page.Inputs().mismatch_percent, 1);
    // A mismatch of 1 % gives an offset of 0.01 / 4.02 of the supply.
    EXPECT_NEAR(page.Result()->figures.offset_mv_per_v, 1000 * 0.01 / 4.02, 1e-6);

    Type(page.Entry(BridgeKey::kSupply), "0");
    EXPECT_FALSE(page.Computing());
    EXPECT_FALSE(page.Result());
    EXPECT_NE(page.Entry(BridgeKey::kSupply)->styleSheet(), "");
    EXPECT_TRUE(page.Entry(BridgeKey::kSupply)
                    ->toolTip()
                    .startsWith("--supply '0' is not a voltage above 0, in V (or with V or mV)"));
    EXPECT_EQ(page.Note()->text(), "Correct the marked values first.");
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kPower)->text(), "–");

    // Beyond the Curie temperature: refused as the command line refuses it.
    Type(page.Entry(BridgeKey::kSupply), "5");
    Type(page.Entry(BridgeKey::kTemperature), "900");
    EXPECT_FALSE(page.Computing());
    EXPECT_EQ(page.Note()->text(),
              "--temperature: 900 K is beyond the Curie temperature of 850 K (--curie)");
    EXPECT_EQ(page.Entry(BridgeKey::kSupply)->styleSheet(), "");
    Type(page.Entry(BridgeKey::kTemperature), "27 C");
    ASSERT_TRUE(Arrived(page));
    EXPECT_EQ(page.Inputs().temperature_k, 300.15);
}

TEST(BridgePage, TakesTheLocalesDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German));
    {
        BridgePage page;
        page.ShowDesign(Coarse());
        Type(page.Entry(BridgeKey::kSupply), "2,5");
        ASSERT_TRUE(Arrived(page));
        EXPECT_EQ(page.Inputs().supply_v, 2.5);
        EXPECT_EQ(page.Entry(BridgeKey::kSupply)->placeholderText(), "5");
        EXPECT_EQ(page.Entry(BridgeKey::kTemperature)->placeholderText(), "300");
    }
    QLocale::setDefault(QLocale::c());
}

TEST(BridgePage, SaysTheWindowsDesignHasNoBridge) {
    BridgePage page;
    page.ShowDesign(Coarse());
    page.ShowDesign(std::nullopt);
    EXPECT_FALSE(page.Computing());
    EXPECT_TRUE(page.Note()->text().contains("physical or the micromagnetic model"));
    EXPECT_EQ(page.ReadoutLabel(BridgePage::kOffset)->text(), "–");
    QTest::qWait(50);
    EXPECT_FALSE(page.Result()) << "a superseded bridge arrived";
}

}  // namespace

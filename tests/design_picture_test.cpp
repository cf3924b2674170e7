// The Inspector's picture of a design: the whole factor that fits, the
// colour of every node's square, the current overlay on and off, stripes,
// and sizes down to nothing.
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "design/sensor_design.h"
#include "design/sensor_run.h"
#include "tests/qt_environment.h"
#include "views/design_picture.h"

namespace {

using velmorin::AngleColour;
using velmorin::DesignPicture;
using velmorin::SensorDesign;
using velmorin::SensorRun;
using velmorin::WholeFactor;

// A physical run of 3 x 4 nodes, angle 0.1 (4 i + j) at node (i, j), and a
// uniform current along +x in every cell.
SensorRun SmallRun() {
    SensorRun run;
    run.model = velmorin::Model::kPhysical;
    run.mesh = {.rows = 3, .cols = 4, .hx = 1e-6, .hy = 1e-6};
    for (int n = 0; n < 12; ++n)
        run.angles.push_back(0.1 * n);
    for (int c = 0; c < 6; ++c) {
        run.current_density.push_back(1e9);
        run.current_density.push_back(0);
    }
    return run;
}

SensorDesign PhysicalDesign() {
    SensorDesign design;
    design.model = velmorin::Model::kPhysical;
    return design;
}

QImage WindowPicture() {
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 40));
    picture.setPixel(57, 300, qRgb(200, 180, 0));
    return picture;
}

struct Fit {
    const char* name;
    QSize natural;
    QSize area;
    int factor;
};

void PrintTo(const Fit& f, std::ostream* os) {
    *os << f.name;
}

class WholeFactorFit : public ::testing::TestWithParam<Fit> {};

TEST_P(WholeFactorFit, IsTheLargestThatFits) {
    EXPECT_EQ(WholeFactor(GetParam().natural, GetParam().area), GetParam().factor);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, WholeFactorFit,
    ::testing::Values(Fit{"PictureTwice", {400, 400}, {800, 800}, 2},
                      Fit{"PictureOnePixelShort", {400, 400}, {799, 1200}, 1},
                      Fit{"PictureThreeTimesInAWideArea", {400, 400}, {1900, 1250}, 3},
                      Fit{"PictureDoesNotFit", {400, 400}, {399, 399}, 0},
                      Fit{"WindowGridByHeight", {32, 16}, {300, 100}, 6},
                      Fit{"PhysicalMeshByWidth", {81, 41}, {500, 400}, 6},
                      Fit{"NoArea", {81, 41}, {0, 0}, 0}, Fit{"NoPicture", {0, 0}, {100, 100}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the picture lies at a widget size: the window's picture, at whole
// factors; or the small run's map of 4 x 3 µm, as large as its labels (a
// row above it, two and the scale bar's room below, 16 + 36 pixels) and its
// colour bar (a strip of 72 at the right, or a band of 44 under it) allow
// at its true aspect; without room for them, alone.
struct Placed {
    const char* name;
    bool map;
    QSize widget;
    int factor;
    QRect area;
};

void PrintTo(const Placed& p, std::ostream* os) {
    *os << p.name;
}

class PicturePlaced : public ::testing::TestWithParam<Placed> {};

TEST_P(PicturePlaced, AsLargeAsTheAreaAllows) {
    const Placed& p = GetParam();
    DesignPicture picture;
    if (p.map) {
        picture.ShowRun(PhysicalDesign(), SmallRun());
    } else {
        picture.ShowPicture(WindowPicture());
    }
    picture.resize(p.widget);
    EXPECT_EQ(picture.Factor(), p.factor);
    EXPECT_EQ(picture.PictureArea(), p.area);
    EXPECT_EQ(picture.Shown().size(), p.widget.expandedTo({1, 1}));
    picture.repaint();  // paints whatever the size
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PicturePlaced,
    ::testing::Values(Placed{"PictureTwice", false, {800, 800}, 2, {0, 0, 800, 800}},
                      Placed{"PictureOnceCentred", false, {900, 500}, 1, {250, 50, 400, 400}},
                      Placed{"PictureScaledDown", false, {300, 200}, 0, {50, 0, 200, 200}},
                      Placed{"PictureInTwoPixels", false, {2, 2}, 0, {0, 0, 2, 2}},
                      Placed{"PictureInOnePixel", false, {1, 1}, 0, {0, 0, 1, 1}},
                      Placed{"PictureInNothing", false, {0, 0}, 0, {}},
                      Placed{"MapBesideItsBar", true, {100 + 72, 75 + 52}, 0, {0, 16, 100, 75}},
                      Placed{"MapCentredBesideItsBar", true, {150 + 72, 127}, 0, {25, 16, 100, 75}},
                      // 22.5 pixels a µm: no whole factor, the true aspect.
                      Placed{"MapAtAFraction", true, {90 + 72, 127}, 0, {0, 20, 90, 67}},
                      // Narrow and tall: 25 pixels a µm above the band (with
                      // the arrows' scale, 22 more) rather than 7 beside the
                      // strip.
                      Placed{"MapAboveItsBar", true, {100, 300}, 0, {0, 69, 100, 75}},
                      Placed{"MapWithoutRoomForLabels", true, {60, 30}, 0, {10, 0, 40, 30}},
                      Placed{"MapInTwoPixels", true, {2, 2}, 0, {0, 0, 2, 1}},
                      Placed{"MapInNothing", true, {0, 0}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Under the map, the bar runs from the smallest angle's colour to the
// largest's.
TEST(DesignPictureBar, UnderTheMapShowsTheWholeRange) {
    DesignPicture picture;
    picture.ShowRun(PhysicalDesign(), SmallRun());
    picture.resize(100, 200);
    const QImage& shown = picture.Shown();
    std::set<QRgb> under;
    for (int y = picture.PictureArea().bottom() + 1; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            under.insert(shown.pixel(x, y));
    }
    EXPECT_EQ(under.count(AngleColour(0)), 1u);
    EXPECT_EQ(under.count(AngleColour(1)), 1u);
}

class SmallRunShown : public ::testing::Test {
  protected:
    void SetUp() override {
        picture.ShowRun(PhysicalDesign(), SmallRun());
        // Room for squares of kSide beside the bar, with the labels' rows.
        picture.resize(4 * kSide + 72, 3 * kSide + 52);
    }
    // The colour at (dx, dy) of node (i, j)'s square: row 0 at the bottom.
    QRgb At(const QImage& image, int i, int j, int dx, int dy) const {
        const QPoint origin = picture.PictureArea().topLeft();
        return image.pixel(origin.x() + j * kSide + dx, origin.y() + (2 - i) * kSide + dy);
    }

    static constexpr int kSide = 20;
    DesignPicture picture;
};

TEST_F(SmallRunShown, ColoursEachNodesWholeSquareByItsAngleOverTheRunsRange) {
    EXPECT_EQ(picture.PictureArea().size(), QSize(4 * kSide, 3 * kSide));
    EXPECT_DOUBLE_EQ(picture.SmallestAngle(), 0);
    EXPECT_DOUBLE_EQ(picture.LargestAngle(), 1.1);
    const QImage& shown = picture.Shown();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            const QRgb expected = AngleColour(0.1 * (4 * i + j) / 1.1);
            for (int d = 0; d < kSide * kSide; ++d) {
                ASSERT_EQ(At(shown, i, j, d % kSide, d / kSide), expected)
                    << "node (" << i << ", " << j << ") pixel " << d;
            }
        }
    }
    EXPECT_NE(AngleColour(0), AngleColour(1));
}

TEST_F(SmallRunShown, TheCurrentOverlayChangesOnlyThePictureAndGoesAway) {
    ASSERT_TRUE(picture.HasCurrent());
    const QImage without = picture.Shown();
    picture.SetCurrentShown(true);
    const QImage with = picture.Shown();
    int changed = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y)) continue;
            ++changed;
            // On the map, or the arrows' scale beside it: nothing else.
            EXPECT_TRUE(picture.PictureArea().contains(x, y) ||
                        picture.ArrowScaleArea().contains(x, y))
                << x << ", " << y;
        }
    }
    EXPECT_GT(changed, 0);
    // The arrows run along +x through the cells' centres: the node squares'
    // corners, at rows 1 and 2 of squares.
    const QPoint corner = picture.PictureArea().topLeft() + QPoint(2 * kSide, kSide);
    EXPECT_NE(with.pixel(corner), without.pixel(corner));
    EXPECT_FALSE(picture.ArrowScaleArea().isEmpty());
    picture.SetCurrentShown(false);
    EXPECT_EQ(picture.Shown(), without);
}

// A real design with shorting stripes and current flow, shown at many
// sizes, small ones included: the stripes hatch some cells, the arrows
// change the picture, nothing breaks.
TEST(DesignPictureOfARun, ShowsStripesAndCurrentAtAnySize) {
    velmorin::DesignReader reader;
    for (const auto& [key, text] : {std::pair{velmorin::DesignKey::kTrackWidth, "1"},
                                    std::pair{velmorin::DesignKey::kStripeHeight, "0.5"},
                                    std::pair{velmorin::DesignKey::kCell, "0.05"},
                                    std::pair{velmorin::DesignKey::kStripePitch, "0.5"}}) {
        ASSERT_EQ(reader.Set(key, text).Reason(), "");
    }
    const auto design = reader.Design([](std::string_view name) { return std::string(name); });
    ASSERT_TRUE(design.ok()) << design.Reason();
    ASSERT_TRUE(design.Value().physical.stripes);
    const SensorRun run = velmorin::RunSensor(design.Value(), 0.5);
    ASSERT_FALSE(run.current_density.empty());

    DesignPicture striped;
    striped.ShowRun(design.Value(), run);
    SensorDesign plain = design.Value();
    plain.physical.stripes = false;
    DesignPicture bare;
    bare.ShowRun(plain, run);
    for (const QSize size :
         {QSize(0, 0), QSize(1, 1), QSize(2, 2), QSize(3, 90), QSize(75, 75), QSize(600, 300)}) {
        for (DesignPicture* picture : {&striped, &bare}) {
            picture->SetCurrentShown(false);
            picture->resize(size);
            picture->SetCurrentShown(true);
            picture->repaint();
        }
    }
    const QImage bare_map = bare.Shown();
    bare.SetCurrentShown(false);
    EXPECT_NE(bare.Shown(), bare_map) << "no arrows";
    striped.SetCurrentShown(false);
    // 1.05 x 0.55 µm beside the strip: as high as the labels leave room for.
    EXPECT_EQ(striped.PictureArea().height(), 300 - 52);
    EXPECT_NE(striped.Shown(), bare.Shown()) << "no stripes";
}

}  // namespace

namespace {

// The current's arrows stand out on every colour of the map: far from each
// in OKLab, where white, on the map's light yellow, is not.
TEST(ArrowColour, StandsOutOnEveryColourOfTheMap) {
    double nearest = 1;
    double white = 1;
    for (int k = 0; k < 256; ++k) {
        nearest = std::min(
            nearest, velmorin::OklabDistance(velmorin::kArrowColour.rgb(), AngleColour(k / 255.0)));
        white =
            std::min(white, velmorin::OklabDistance(qRgb(255, 255, 255), AngleColour(k / 255.0)));
    }
    EXPECT_GE(nearest, 0.35);
    EXPECT_LT(white, 0.15) << "the distance no longer tells a poor colour from a good one";
}

}  // namespace

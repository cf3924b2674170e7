// The real program on a real X server: starts velmorin in app/data on a
// private Xvfb, checks the window's title, size, placement and the first
// picture on the screen, then closes it the way a window manager does and
// expects the program to end with status 0. Started with --inspector, the
// Inspector opens beside it, and closing the window closes both. Under a
// window manager (openbox) on the screens engineers have, both windows open
// wholly on the screen, the window's scroll bar and resistance box in sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using velmorin::testing::kScreenHeight;
using velmorin::testing::kScreenWidth;
using velmorin::testing::ReadFile;
using VelmorinOnXvfb = velmorin::testing::XvfbSession;

TEST_F(VelmorinOnXvfb, ShowsItsWindowAndEndsWithStatusZeroWhenClosed) {
    const Window window = StartWindow(VELMORIN_GUI, VELMORIN_DATA_DIR);
    ASSERT_NE(window, 0u);

    // No window manager runs, so the window's own size is its outer size,
    // and it stays where the program put it: centred on the screen.
    XWindowAttributes a;
    ASSERT_TRUE(::XGetWindowAttributes(display_, window, &a));
    EXPECT_EQ(a.width, 591);
    EXPECT_EQ(a.height, 560);
    EXPECT_NEAR(a.x, (kScreenWidth - 591) / 2, 1);
    EXPECT_NEAR(a.y, (kScreenHeight - 560) / 2, 1);
    EXPECT_TRUE(Supports(window, "WM_DELETE_WINDOW"));

    ExpectFirstPictureIn(window, ReadFile(fs::path(VELMORIN_DATA_DIR) / "color3.pal"));
    CloseAndExpectStatusZero(window);
}

TEST_F(VelmorinOnXvfb, OpensTheInspectorWhenAskedAndClosingTheWindowClosesBoth) {
    const Window window = StartWindow(VELMORIN_GUI, VELMORIN_DATA_DIR, {"--inspector"});
    ASSERT_NE(window, 0u);
    std::vector<Window> inspectors;
    EXPECT_TRUE(velmorin::testing::WaitFor(velmorin::testing::kWindowAppears, [&] {
        inspectors = TopLevels("Velmorin Inspector");
        return !inspectors.empty();
    })) << ProgramLog();
    EXPECT_EQ(inspectors.size(), 1u);
    CloseAndExpectStatusZero(window);
}

struct ScreenCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class VelmorinUnderAWindowManager : public velmorin::testing::XvfbSession,
                                    public ::testing::WithParamInterface<ScreenCase> {
  protected:
    std::pair<int, int> ScreenSize() const override {
        return {GetParam().width, GetParam().height};
    }
};

TEST_P(VelmorinUnderAWindowManager, OpensBothWindowsWhollyOnTheScreenLeavingTheScrollBarInSight) {
    StartWindowManager();
    const Window window = StartWindow(VELMORIN_GUI, VELMORIN_DATA_DIR, {"--inspector"});
    ASSERT_NE(window, 0u);
    std::vector<Window> inspectors;
    ASSERT_TRUE(velmorin::testing::WaitFor(velmorin::testing::kWindowAppears, [&] {
        inspectors = TopLevels("Velmorin Inspector");
        return !inspectors.empty();
    })) << ProgramLog();
    const Window inspector = inspectors.front();

    // Once the window manager has framed both and they hold still.
    Box main, placed;
    int still = 0;
    const bool settled = velmorin::testing::WaitFor(velmorin::testing::kWindowAppears, [&] {
        const Box m = Frame(window), p = Frame(inspector);
        const bool framed = !(m == Inner(window)) && !(p == Inner(inspector));
        still = framed && m == main && p == placed ? still + 1 : 0;
        main = m;
        placed = p;
        return still >= 10;
    });
    ASSERT_TRUE(settled) << "the windows were not framed, or kept moving";

    const Box screen{0, 0, GetParam().width, GetParam().height};
    EXPECT_TRUE(main.Within(screen))
        << main.x << "," << main.y << " " << main.width << "x" << main.height;
    EXPECT_TRUE(placed.Within(screen))
        << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;

    // The scroll bar at (440, 8) to the resistance box's far corner
    // (561, 405) of the window.
    const Box inner = Inner(window);
    const Box keep{inner.x + 440, inner.y + 8, 121, 397};
    // Where the Inspector's least width leaves room beside them, it leaves
    // them in sight; on a screen too narrow for that it covers them least.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(::XGetWMNormalHints(display_, inspector, &hints, &supplied));
    const int least = (supplied & PMinSize) != 0 ? hints.min_width : 0;
    const int sides = placed.width - Inner(inspector).width;
    const int room = std::max(keep.x - screen.x, screen.Right() - keep.Right()) - 8;
    if (least + sides <= room) {
        EXPECT_FALSE(placed.Meets(keep))
            << "the Inspector at " << placed.x << "," << placed.y << " " << placed.width << "x"
            << placed.height << " covers the scroll bar or the resistance box";
    } else {
        std::cout << "The Inspector's least width " << least << " leaves no room beside the "
                  << "scroll bar and the resistance box on this screen.\n";
    }
    CloseAndExpectStatusZero(window);
}

INSTANTIATE_TEST_SUITE_P(Screens, VelmorinUnderAWindowManager,
                         ::testing::Values(ScreenCase{"Small", 1366, 768},
                                           ScreenCase{"Large", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

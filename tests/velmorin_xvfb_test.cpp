// The real program on a real X server: starts velmorin in app/data on a
// private Xvfb, checks the window's title, size, placement and the first
// picture on the screen, then closes it the way a window manager does and
// expects the program to end with status 0. Started with --inspector, the
// Inspector opens beside it, and closing the window closes both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

}  // namespace

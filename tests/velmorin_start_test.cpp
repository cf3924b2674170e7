// The real program started where no display can be opened: one line, status
// 1, at once (not Qt's abort).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/child_process.h"

namespace {

struct NoDisplay {
    const char* name;
    std::vector<std::string> set;
};

void PrintTo(const NoDisplay& c, std::ostream* os) {
    *os << c.name;
}

class VelmorinWithoutDisplay : public ::testing::TestWithParam<NoDisplay> {};

TEST_P(VelmorinWithoutDisplay, SaysSoInOneLineAndEndsWithStatusOne) {
    velmorin_test::ChildOptions options;
    options.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    options.set_environment = GetParam().set;
    options.timeout = std::chrono::seconds(60);
    const velmorin_test::ChildResult r = velmorin_test::RunChild({VELMORIN_GUI}, options);
    EXPECT_EQ(r.start_error, "");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "velmorin: cannot open a display; velmorin-cli shows the analysis without a "
              "window\n");
}

INSTANTIATE_TEST_SUITE_P(Environments, VelmorinWithoutDisplay,
                         ::testing::Values(NoDisplay{"NoneNamed", {}},
                                           // A display that names no server: Qt tries it and fails.
                                           NoDisplay{"NoServerAtTheNamedDisplay",
                                                     {"DISPLAY=:64999"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

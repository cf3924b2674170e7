// The real program started where no display can be opened: one line, status
// 1, at once (not Qt's abort); and started with words it does not take: one
// line, status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/scratch_dir.h"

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

// The program's own options, read after Qt has taken its own (here -style and
// its value): a word it does not know is one line on stderr and status 2,
// before any window opens.
struct StartWords {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;
};

void PrintTo(const StartWords& c, std::ostream* os) {
    *os << c.name;
}

class VelmorinStartOptions : public ::testing::TestWithParam<StartWords> {};

TEST_P(VelmorinStartOptions, AreReadAfterQtsOwn) {
    const velmorin_test::ScratchDir runtime;  // Qt wants a private one
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    velmorin_test::ChildOptions options;
    options.set_environment = {"QT_QPA_PLATFORM=offscreen",
                               "XDG_RUNTIME_DIR=" + runtime.path().string()};
    std::vector<std::string> argv = {VELMORIN_GUI};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const velmorin_test::ChildResult r = velmorin_test::RunChild(argv, options);
    EXPECT_EQ(r.start_error, "");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.out.rfind(GetParam().out, 0), 0u) << r.out;
    EXPECT_EQ(r.err, GetParam().err);
}

const std::string kUsage =
    "; usage: velmorin [--inspector] [--help] [--version] [Qt's options such as -style NAME]\n";

INSTANTIATE_TEST_SUITE_P(
    Words, VelmorinStartOptions,
    ::testing::Values(
        StartWords{"UnknownOption",
                   {"--inspectr"},
                   2,
                   "",
                   "velmorin: unknown option '--inspectr'" + kUsage},
        StartWords{"QtsOptionIsNotOurs",
                   {"-style", "Fusion", "--inspector", "-x"},
                   2,
                   "",
                   "velmorin: unknown option '-x'" + kUsage},
        StartWords{"AWordThatIsNoOption",
                   {"color3.pal"},
                   2,
                   "",
                   "velmorin: unexpected argument 'color3.pal'" + kUsage},
        StartWords{"GivenTwice",
                   {"--inspector", "--inspector"},
                   2,
                   "",
                   "velmorin: --inspector is given more than once; give it once\n"},
        StartWords{"ControlCharactersEscaped",
                   {"--\x1b[2J"},
                   2,
                   "",
                   "velmorin: unknown option '--\\x1b[2J'" + kUsage},
        StartWords{"Help", {"-style", "Fusion", "--help"}, 0, "usage: velmorin [--inspector]", ""},
        // Looks like Qt's, but the platform without displays does not take it.
        StartWords{"QtsOptionThePlatformLeaves",
                   {"-display", ":0"},
                   2,
                   "",
                   "velmorin: unknown option '-display'" + kUsage}),
    [](const auto& info) { return std::string(info.param.name); });

// Where no display can be opened, the program's own options are still read
// (Qt's passed over with their values): help and the version print and end
// with status 0, a word it does not take is one line and status 2; only a
// command line that would open the window says there is no display.
class VelmorinOptionsWithoutDisplay : public ::testing::TestWithParam<StartWords> {};

TEST_P(VelmorinOptionsWithoutDisplay, AreReadBeforeTheDisplay) {
    velmorin_test::ChildOptions options;
    options.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    options.timeout = std::chrono::seconds(60);
    std::vector<std::string> argv = {VELMORIN_GUI};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const velmorin_test::ChildResult r = velmorin_test::RunChild(argv, options);
    EXPECT_EQ(r.start_error, "");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.err, GetParam().err);
}

const std::string kHelp =
    "usage: velmorin [--inspector] [--help] [--version] [Qt's options such as -style NAME]\n"
    "  --inspector  open the Inspector (transfer curve, readouts, legend) beside the window\n"
    "  --help       print this and end\n"
    "  --version    print the version and end\n";
const std::string kVersion = std::string("velmorin ") + VELMORIN_VERSION + "\n";
const std::string kNoDisplay =
    "velmorin: cannot open a display; velmorin-cli shows the analysis without a window\n";

INSTANTIATE_TEST_SUITE_P(
    Words, VelmorinOptionsWithoutDisplay,
    ::testing::Values(
        StartWords{"Help", {"--help"}, 0, kHelp, ""},
        StartWords{"Version", {"--version"}, 0, kVersion, ""},
        StartWords{"VersionAfterQtsOptions",
                   {"-platform", "xcb", "--style=Fusion", "-reverse", "--version"},
                   0,
                   kVersion,
                   ""},
        StartWords{"HelpBesideTheInspector", {"--inspector", "--help"}, 0, kHelp, ""},
        StartWords{"UnknownOption",
                   {"--help", "--verison"},
                   2,
                   "",
                   "velmorin: unknown option '--verison'" + kUsage},
        // A Qt option's value is not read as a word of the program's.
        StartWords{"QtsOptionValue", {"-style", "--help"}, 1, "", kNoDisplay},
        StartWords{"GivenTwice",
                   {"--version", "--version"},
                   2,
                   "",
                   "velmorin: --version is given more than once; give it once\n"},
        StartWords{
            "TheWindowNeedsADisplay", {"--inspector", "-style", "Fusion"}, 1, "", kNoDisplay}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Velmorin installed as a Linux application: the installation made by
// `cmake --install` into a prefix of its own (the CTest fixture
// install_into_temporary_prefix), its desktop entry and manual page checked
// by the system's own tools, the installed window on a private X server, the
// Python module imported from the prefix, and the Debian packages that cpack
// makes of it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using velmorin::testing::ReadFile;

const fs::path kPrefix = VELMORIN_INSTALL_PREFIX;

// Runs a program with the given words in the C.UTF-8 locale and any further
// environment settings.
velmorin_test::ChildResult RunProgram(const std::vector<std::string>& argv,
                                      std::vector<std::string> environment = {}) {
    velmorin_test::ChildOptions options;
    options.set_environment = std::move(environment);
    options.set_environment.push_back("LC_ALL=C.UTF-8");
    options.timeout = std::chrono::seconds(100);
    velmorin_test::ChildResult result = velmorin_test::RunChild(argv, options);
    EXPECT_EQ(result.start_error, "") << argv[0];
    return result;
}

bool IsExecutable(const fs::path& path) {
    return fs::is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
}

TEST(InstalledTree, HoldsTheProgramsTheirPaletteDesktopEntryIconAndManual) {
    EXPECT_TRUE(IsExecutable(kPrefix / "bin/velmorin"));
    EXPECT_TRUE(IsExecutable(kPrefix / "bin/velmorin-cli"));
    EXPECT_EQ(ReadFile(kPrefix / "share/velmorin/color3.pal"), ReadFile(VELMORIN_PALETTE));
    EXPECT_TRUE(fs::is_regular_file(kPrefix / "share/applications/velmorin.desktop"));
    EXPECT_TRUE(fs::is_regular_file(kPrefix / "share/icons/hicolor/scalable/apps/velmorin.svg"));
    EXPECT_TRUE(fs::is_regular_file(kPrefix / "share/man/man1/velmorin-cli.1.gz"));
}

TEST(InstalledTree, DesktopEntryIsValidAndStartsTheInstalledWindowWithItsIcon) {
    const fs::path entry = kPrefix / "share/applications/velmorin.desktop";
    const auto r = RunProgram({"desktop-file-validate", entry.string()});
    EXPECT_EQ(r.status, 0) << "desktop-file-validate (from desktop-file-utils): " << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("\nExec=velmorin\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=velmorin\n"), std::string::npos) << text;
}

TEST(InstalledTree, ManualPageRendersWithoutWarnings) {
    const auto r = RunProgram(
        {"man", "--warnings", "-l", (kPrefix / "share/man/man1/velmorin-cli.1.gz").string()},
        {"MANWIDTH=80"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* part : {"VELMORIN-CLI(1)", "velmorin-cli study [--jobs N]", "EXIT STATUS",
                             "share/velmorin/color3.pal"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in:\n" << r.out;
    }
}

#ifdef VELMORIN_PYTHON
// The module where Debian's python3 finds it for such a prefix, imported from
// an empty folder; its result is the installed velmorin-cli's.
TEST(InstalledTree, PythonModuleImportsFromAnEmptyFolder) {
    const fs::path packages = kPrefix / VELMORIN_PYTHON_PACKAGES;
    EXPECT_TRUE(fs::is_regular_file(packages / VELMORIN_PYTHON_MODULE)) << packages;
    const fs::path empty =
        fs::temp_directory_path() / ("velmorin_empty_" + std::to_string(::getpid()));
    fs::create_directories(empty);
    velmorin_test::ChildOptions options;
    options.set_environment = {"PYTHONPATH=" + packages.string(), "PYTHONDONTWRITEBYTECODE=1"};
    options.working_directory = empty.string();
    options.timeout = std::chrono::seconds(100);
    const auto r = velmorin_test::RunChild(
        {VELMORIN_PYTHON, "-c",
         "import velmorin; print(velmorin.__file__); "
         "print(velmorin.window_text(velmorin.run(velmorin.Design()).resistance))"},
        options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, (packages / VELMORIN_PYTHON_MODULE).string() + "\n2.01789220967\n");
    EXPECT_TRUE(fs::is_empty(empty));
    fs::remove_all(empty);
}
#endif

TEST(InstalledTree, CommandLineProgramRuns) {
    const auto help = RunProgram({(kPrefix / "bin/velmorin-cli").string(), "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Usage: velmorin-cli"), std::string::npos) << help.out;
    const auto analyze = RunProgram({(kPrefix / "bin/velmorin-cli").string(), "analyze"});
    EXPECT_EQ(analyze.status, 0) << analyze.err;
    EXPECT_EQ(analyze.out.substr(0, analyze.out.find('\n')), "2.01789220967");
}

// The installed window, copied to another prefix to show that any prefix
// works, started from an empty folder: it finds the palette of its own
// prefix. That copy's palette differs from the built-in one in entries 0 and
// 50, so the screen tells which of the two is shown.
using InstalledWindow = velmorin::testing::XvfbSession;

TEST_F(InstalledWindow, FromAnEmptyFolderShowsThePaletteOfItsPrefix) {
    const fs::path prefix = dir_ / "elsewhere";
    fs::copy(kPrefix, prefix, fs::copy_options::recursive);
    std::string palette = ReadFile(prefix / "share/velmorin/color3.pal");
    ASSERT_EQ(palette.size(), 1024u);
    palette.replace(0, 3, "\x12\x34\x56");
    palette.replace(4 * 50, 3, "\xab\xcd\xef");
    std::ofstream(prefix / "share/velmorin/color3.pal", std::ios::binary) << palette;
    const fs::path empty = dir_ / "empty";
    fs::create_directory(empty);

    const Window window = StartWindow((prefix / "bin/velmorin").string(), empty);
    ASSERT_NE(window, 0u);
    ExpectFirstPictureIn(window, palette);
    CloseAndExpectStatusZero(window);
    EXPECT_TRUE(fs::is_empty(empty));
}

class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmorin_package_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The package file whose name begins with `name`, or an empty path.
    fs::path Deb(const std::string& name) const {
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string file = e.path().filename().string();
            if (e.path().extension() == ".deb" && file.rfind(name, 0) == 0) return e.path();
        }
        return {};
    }

    fs::path dir_;
};

TEST_F(Package, DebHoldsTheInstallationUnderUsrAndDeclaresItsLibraries) {
    const auto made = RunProgram(
        {VELMORIN_CPACK, "-G", "DEB", "-B", dir_.string(), "--config", VELMORIN_CPACK_CONFIG});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const fs::path deb = Deb("velmorin_");
    ASSERT_FALSE(deb.empty()) << made.out;

    const auto depends = RunProgram({"dpkg-deb", "--field", deb.string(), "Depends"});
    ASSERT_EQ(depends.status, 0) << depends.err;
    for (const char* library :
         {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6svg6", "libpng16-16"}) {
        EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
    }
    const auto contents = RunProgram({"dpkg-deb", "--contents", deb.string()});
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* file :
         {"./usr/bin/velmorin\n", "./usr/bin/velmorin-cli\n", "./usr/share/velmorin/color3.pal\n",
          "./usr/share/applications/velmorin.desktop\n",
          "./usr/share/icons/hicolor/scalable/apps/velmorin.svg\n",
          "./usr/share/man/man1/velmorin-cli.1.gz\n"}) {
        EXPECT_NE(contents.out.find(file), std::string::npos) << file << contents.out;
    }
    EXPECT_EQ(contents.out.find("python"), std::string::npos) << contents.out;

#ifdef VELMORIN_PYTHON
    // The module in a package of its own, where Debian's python3 looks.
    const fs::path python = Deb("python3-velmorin_");
    ASSERT_FALSE(python.empty()) << made.out;
    const auto python_depends = RunProgram({"dpkg-deb", "--field", python.string(), "Depends"});
    for (const char* package : {"python3 (>= ", "python3-numpy", "libfftw3-double3"})
        EXPECT_NE(python_depends.out.find(package), std::string::npos) << python_depends.out;
    const auto python_contents = RunProgram({"dpkg-deb", "--contents", python.string()});
    EXPECT_NE(python_contents.out.find(std::string("./usr/lib/python3/dist-packages/") +
                                       VELMORIN_PYTHON_MODULE + "\n"),
              std::string::npos)
        << python_contents.out;
#endif
}

}  // namespace

// A private X server for tests of the real program: starts Xvfb (it picks a
// free display itself, so several test runs can share the machine) with the
// screen size the fixture names, a window manager on it when asked for
// (openbox), starts a program on it with the xcb platform, finds its window,
// reads pixels and frames off the screen and closes the window the way a
// window manager does, with a WM_DELETE_WINDOW message.
//
// Every wait is bounded. Whatever happens, the fixture kills what it started
// (by process id) and removes its scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/child_process.h"

// Last: Xlib defines macros such as None and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmorin::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;
// Generous for the sanitizer build, where Qt starts several times slower.
inline constexpr seconds kServerStart{15};
inline constexpr seconds kWindowAppears{20};
inline constexpr seconds kPictureShown{10};
inline constexpr seconds kProgramEnds{15};
inline constexpr seconds kWindowManagerStarts{15};
inline constexpr milliseconds kPoll{50};

// Polls until done() holds or the time is up; true if it held.
inline bool WaitFor(seconds limit, const std::function<bool()>& done) {
    const auto end = Clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// X errors (a window that went away between two requests) must not end the
// test process, which Xlib's default handler would do.
inline int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Writes an authority file whose one entry matches every host and display:
// the server accepts the cookie, and so does any client that reads the file.
inline void WriteAuthority(const fs::path& path, const std::array<unsigned char, 16>& cookie) {
    std::string bytes;
    const auto field = [&bytes](const void* data, std::size_t size) {
        bytes.push_back(static_cast<char>(size >> 8));
        bytes.push_back(static_cast<char>(size & 0xFF));
        bytes.append(static_cast<const char*>(data), size);
    };
    bytes += "\xFF\xFF";  // FamilyWild
    field("", 0);         // any address
    field("", 0);         // any display number
    const char name[] = "MIT-MAGIC-COOKIE-1";
    field(name, sizeof name - 1);
    field(cookie.data(), cookie.size());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The colour of a palette entry, as 0xRRGGBB.
inline std::uint32_t PaletteColour(const std::string& palette, int index) {
    const auto byte = [&](int k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(palette[4 * index + k]));
    };
    return byte(0) << 16 | byte(1) << 8 | byte(2);
}

class XvfbSession : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmorin_xvfb_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;

        std::ifstream random("/dev/urandom", std::ios::binary);
        random.read(reinterpret_cast<char*>(cookie_.data()), cookie_.size());
        ASSERT_TRUE(random) << "cannot read /dev/urandom";
        WriteAuthority(dir_ / "Xauthority", cookie_);

        // Xvfb writes the display number it took to the pipe once it accepts
        // clients.
        int pipe_fds[2];
        ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
        const auto [screen_width, screen_height] = ScreenSize();
        const std::string geometry =
            std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24";
        velmorin_test::ChildOptions options = Environment({});
        options.working_directory = dir_.string();
        options.log_path = (dir_ / "xvfb.log").string();
        options.keep_fd = pipe_fds[1];
        const std::string problem =
            xvfb_.Start({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                         geometry, "-nolisten", "tcp", "-auth", (dir_ / "Xauthority").string()},
                        options);
        ::close(pipe_fds[1]);
        if (!problem.empty()) ::close(pipe_fds[0]);
        ASSERT_EQ(problem, "") << "cannot start Xvfb";
        std::string number;
        const auto end = Clock::now() + kServerStart;
        while (number.find('\n') == std::string::npos && Clock::now() < end) {
            pollfd p{pipe_fds[0], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(kPoll.count())) <= 0) continue;
            char buffer[32];
            const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (n <= 0) break;  // the server ended
            number.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipe_fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos)
            << "Xvfb did not start (" << velmorin_test::DescribeStatus(xvfb_.WaitStatus())
            << "); tools/dev installs the xvfb package. Its output:\n"
            << ReadFile(dir_ / "xvfb.log");
        display_name_ = ":" + number.substr(0, number.find('\n'));

        ::XSetErrorHandler(IgnoreXError);
        ::XSetAuthorization(const_cast<char*>("MIT-MAGIC-COOKIE-1"), 18,
                            reinterpret_cast<char*>(cookie_.data()),
                            static_cast<int>(cookie_.size()));
        display_ = ::XOpenDisplay(display_name_.c_str());
        ASSERT_NE(display_, nullptr) << "cannot open display " << display_name_;
    }

    void TearDown() override {
        program_.Kill();
        window_manager_.Kill();
        if (display_ != nullptr) ::XCloseDisplay(display_);
        xvfb_.Stop(seconds(5));
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }

    // The screen's width and height.
    virtual std::pair<int, int> ScreenSize() const { return {kScreenWidth, kScreenHeight}; }

    // Starts openbox on the display and waits until it manages the screen
    // (it names itself on the root window).
    void StartWindowManager() {
        velmorin_test::ChildOptions options = Environment({"DISPLAY=" + display_name_});
        options.working_directory = dir_.string();
        options.log_path = (dir_ / "openbox.log").string();
        ASSERT_EQ(window_manager_.Start({"openbox", "--sm-disable"}, options), "")
            << "cannot start openbox; tools/dev installs the openbox package";
        const Atom check = ::XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        const bool running = WaitFor(kWindowManagerStarts, [&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool named =
                ::XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                     XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                count == 1;
            if (data != nullptr) ::XFree(data);
            return named;
        });
        ASSERT_TRUE(running) << "openbox did not start. Its output:\n"
                             << ReadFile(dir_ / "openbox.log");
    }

    // The test's environment without its display, with the authority of our
    // server, a private 0700 runtime folder, a configuration folder of its
    // own (the program's settings stay out of the user's) and the given
    // additions.
    velmorin_test::ChildOptions Environment(const std::vector<std::string>& extra) const {
        velmorin_test::ChildOptions options;
        options.unset_environment = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                     "XDG_RUNTIME_DIR"};
        options.set_environment = {"XAUTHORITY=" + (dir_ / "Xauthority").string(),
                                   "XDG_RUNTIME_DIR=" + dir_.string(),
                                   "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
        options.set_environment.insert(options.set_environment.end(), extra.begin(), extra.end());
        return options;
    }

    std::string Text(Window w, Atom property, Atom type) const {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (::XGetWindowProperty(display_, w, property, 0, 1024, False, type, &actual, &format,
                                 &count, &after, &data) == Success &&
            data != nullptr) {
            if (actual == type && format == 8) text.assign(reinterpret_cast<char*>(data), count);
            ::XFree(data);
        }
        return text;
    }

    // The title a window manager would show: _NET_WM_NAME, else WM_NAME.
    std::string Title(Window w) const {
        const Atom net_name = ::XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = ::XInternAtom(display_, "UTF8_STRING", False);
        std::string title = Text(w, net_name, utf8);
        return title.empty() ? Text(w, XA_WM_NAME, XA_STRING) : title;
    }

    // The mapped top-level windows with this exact title: children of the
    // root, or, under a window manager, inside its frames.
    std::vector<Window> TopLevels(const std::string& title) const {
        std::vector<Window> found;
        Collect(DefaultRootWindow(display_), title, 0, found);
        return found;
    }

    void Collect(Window parent, const std::string& title, int depth,
                 std::vector<Window>& found) const {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!::XQueryTree(display_, parent, &root, &up, &children, &count)) return;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!::XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable)
                continue;
            if (Title(children[i]) == title) {
                found.push_back(children[i]);
            } else if (depth < 3) {
                Collect(children[i], title, depth + 1, found);
            }
        }
        if (children != nullptr) ::XFree(children);
    }

    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
        int Right() const { return x + width; }  // one past, as are Bottom's
        int Bottom() const { return y + height; }
        bool Within(const Box& o) const {
            return x >= o.x && y >= o.y && Right() <= o.Right() && Bottom() <= o.Bottom();
        }
        bool Meets(const Box& o) const {
            return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom();
        }
        bool operator==(const Box&) const = default;
    };

    // A window's inner area on the screen.
    Box Inner(Window w) const {
        XWindowAttributes a;
        if (!::XGetWindowAttributes(display_, w, &a)) return {};
        int x = 0, y = 0;
        Window child = 0;
        ::XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    // A window's frame on the screen: its ancestor just below the root (the
    // window itself without a window manager), borders included.
    Box Frame(Window w) const {
        for (;;) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!::XQueryTree(display_, w, &root, &parent, &children, &count)) return {};
            if (children != nullptr) ::XFree(children);
            if (parent == root || parent == 0) break;
            w = parent;
        }
        XWindowAttributes a;
        if (!::XGetWindowAttributes(display_, w, &a)) return {};
        return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }

    // The colour on the screen at (x, y) of the window, as 0xRRGGBB.
    std::optional<std::uint32_t> Pixel(Window w, int x, int y) const {
        XImage* image = ::XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return std::nullopt;
        const std::uint32_t pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    void SendDeleteWindow(Window w) const {
        const Atom protocols = ::XInternAtom(display_, "WM_PROTOCOLS", False);
        const Atom delete_window = ::XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        ::XSendEvent(display_, w, False, NoEventMask, &event);
        ::XFlush(display_);
    }

    bool Supports(Window w, const char* protocol) const {
        const Atom wanted = ::XInternAtom(display_, protocol, False);
        Atom* list = nullptr;
        int count = 0;
        bool found = false;
        if (::XGetWMProtocols(display_, w, &list, &count)) {
            found = std::find(list, list + count, wanted) != list + count;
            ::XFree(list);
        }
        return found;
    }

    std::string ProgramLog() const { return ReadFile(dir_ / "velmorin.log"); }

    // Starts the window program in dir on our display, with the words of
    // args, its output into the log, and waits for its one window titled
    // "Velmorin"; 0 (after a failure) when none appears.
    Window StartWindow(const std::string& program, const fs::path& dir,
                       const std::vector<std::string>& args = {}) {
        velmorin_test::ChildOptions options =
            Environment({"DISPLAY=" + display_name_, "QT_QPA_PLATFORM=xcb"});
        options.working_directory = dir.string();
        options.log_path = (dir_ / "velmorin.log").string();
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string problem = program_.Start(argv, options);
        EXPECT_EQ(problem, "") << "cannot start " << program;
        std::vector<Window> windows;
        const bool appeared = WaitFor(kWindowAppears, [&] {
            windows = TopLevels("Velmorin");
            return !windows.empty() || !program_.Running();
        });
        EXPECT_TRUE(appeared && !windows.empty())
            << "no window titled \"Velmorin\" within " << kWindowAppears.count() << " s; program "
            << velmorin_test::DescribeStatus(program_.WaitStatus()) << ". Its output:\n"
            << ProgramLog();
        EXPECT_LE(windows.size(), 1u) << "more than one window titled \"Velmorin\"";
        return windows.empty() ? 0 : windows.front();
    }

    // Waits for the first picture, at the start position, in the palette's
    // colours: the background of the picture (index 0) at its top-left
    // corner, and the square of grid cell (0, 0), angle 0 (index 50), whose
    // rows 50 to 55 from the bottom of the 400-pixel picture are screen rows
    // 344 to 349 of the picture, which sits at (8, 8) of the window.
    void ExpectFirstPictureIn(Window window, const std::string& palette) const {
        ASSERT_GE(palette.size(), 1024u);
        const std::uint32_t background = PaletteColour(palette, 0);
        const std::uint32_t square = PaletteColour(palette, 50);
        ASSERT_NE(background, square);
        std::optional<std::uint32_t> at_corner, at_square;
        const bool painted = WaitFor(kPictureShown, [&] {
            at_corner = Pixel(window, 8 + 2, 8 + 2);
            at_square = Pixel(window, 8 + 52, 8 + 346);
            return at_corner == background && at_square == square;
        });
        EXPECT_TRUE(painted) << std::hex << "picture corner 0x" << at_corner.value_or(0)
                             << " (palette entry 0 is 0x" << background << "), square 0x"
                             << at_square.value_or(0) << " (entry 50 is 0x" << square << ")";
    }

    // Closes the window as a window manager does and expects the program to
    // end with status 0.
    void CloseAndExpectStatusZero(Window window) {
        SendDeleteWindow(window);
        const bool ended = program_.WaitEnd(kProgramEnds);
        EXPECT_TRUE(ended) << "the program did not end within " << kProgramEnds.count()
                           << " s of WM_DELETE_WINDOW";
        const std::optional<int> status = program_.WaitStatus();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << velmorin_test::DescribeStatus(status) << ". Its output:\n"
            << ProgramLog();
    }

    fs::path dir_;
    std::array<unsigned char, 16> cookie_{};
    velmorin_test::ChildProcess xvfb_;
    velmorin_test::ChildProcess window_manager_;
    velmorin_test::ChildProcess program_;
    std::string display_name_;
    Display* display_ = nullptr;
};

}  // namespace velmorin::testing

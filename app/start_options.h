// The command line of the window program.
//
// It is read twice. First, before the application object is made and so
// before any display is opened, from the whole command line: Qt's own
// options (-platform, -style, -display, -geometry, ... with their values,
// kQtOptions) are passed over, every other word must be the program's own.
// So --help and --version work where no display can be opened, and a
// mistyped option is one line and status 2 there too. Then, once Qt has
// taken its own options out of argc and argv, what it left is read again: a
// word that looked like Qt's but that Qt did not take (-display on a
// platform without displays, a last -style without its name) is refused
// then. Anything that is not an option of the program is refused with one
// line, so a mistyped option is not silently ignored.
#pragma once

#include <string>
#include <string_view>

namespace velmorin {

inline constexpr int kStartUsageError = 2;

struct StartOptions {
    bool inspector = false;  // --inspector: open the Inspector beside the window
    bool help = false;       // --help: print the usage and end
    bool version = false;    // --version: print the version and end
};

inline constexpr const char* kStartUsageLine =
    "velmorin [--inspector] [--help] [--version] [Qt's options such as -style NAME]";
inline constexpr const char* kStartHelp =
    "usage: velmorin [--inspector] [--help] [--version] [Qt's options such as -style NAME]\n"
    "  --inspector  open the Inspector (transfer curve, readouts, legend) beside the window\n"
    "  --help       print this and end\n"
    "  --version    print the version and end\n";

// Qt's options as its application object takes them, with one dash or two:
// those that take a value (the next word, or after '=') and those that do not.
bool IsQtOptionWithValue(std::string_view word);
bool IsQtFlag(std::string_view word);

// Reads argv[1] to argv[argc - 1] into options. Returns an empty string, or
// the one-line problem with the first word that is not an option of the
// program or that is given again, words quoted with control characters
// escaped: "unknown option '--x'; usage: velmorin ...".
[[nodiscard]] std::string ReadStartOptions(int argc, const char* const* argv,
                                           StartOptions& options);

// The same from the whole command line, before Qt has seen it: Qt's options
// and their values are passed over.
[[nodiscard]] std::string ReadStartOptionsBesideQts(int argc, const char* const* argv,
                                                    StartOptions& options);

}  // namespace velmorin

// The command line of the window program.
//
// Qt takes its own options out of argc and argv when the application object
// is made (-platform, -style, -display, -geometry, ...), so what is read here
// is what is left after that: the program's own options. Anything else is
// refused with one line, so a mistyped option is not silently ignored.
#pragma once

#include <string>

namespace velmorin {

inline constexpr int kStartUsageError = 2;

struct StartOptions {
    bool inspector = false;  // --inspector: open the Inspector beside the window
    bool help = false;       // --help: print the usage and end
};

inline constexpr const char* kStartUsageLine =
    "velmorin [--inspector] [--help] [Qt's options such as -style NAME]";
inline constexpr const char* kStartHelp =
    "usage: velmorin [--inspector] [--help] [Qt's options such as -style NAME]\n"
    "  --inspector  open the Inspector (transfer curve, readouts, legend) beside the window\n"
    "  --help       print this and end\n";

// Reads argv[1] to argv[argc - 1] into options. Returns an empty string, or
// the one-line problem with the first word that is not an option of the
// program or that is given again, words quoted with control characters
// escaped: "unknown option '--x'; usage: velmorin ...".
[[nodiscard]] std::string ReadStartOptions(int argc, const char* const* argv,
                                           StartOptions& options);

}  // namespace velmorin

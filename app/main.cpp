// Velmorin: start the application and its one window, and the Inspector
// beside it when asked for (--inspector); --help and --version print and
// end before a display is opened.
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/display_guard.h"
#include "app/inspector_link.h"
#include "app/main_window.h"
#include "app/start_options.h"

namespace {

int Refused(const std::string& problem) {
    std::fprintf(stderr, "velmorin: %s\n", problem.c_str());
    return velmorin::kStartUsageError;
}

// Help or the version on standard output; status 0, or 1 when it cannot be
// written.
int Printed(const std::string& text) {
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The program's own options first, before any display is opened.
    velmorin::StartOptions options;
    if (const std::string problem = velmorin::ReadStartOptionsBesideQts(argc, argv, options);
        !problem.empty()) {
        return Refused(problem);
    }
    if (options.help) return Printed(velmorin::kStartHelp);
    if (options.version) return Printed(std::string("velmorin ") + VELMORIN_VERSION + "\n");

    // Without a display: one line and status 1, not Qt's abort.
    std::optional<velmorin::DisplayGuard> no_display(std::in_place);
    platform::TApplication application(argc, argv);
    no_display.reset();

    // Qt has taken its own options out of argv by now: what is left must be
    // the program's.
    if (const std::string problem = velmorin::ReadStartOptions(argc, argv, options);
        !problem.empty()) {
        return Refused(problem);
    }

    try {
        platform::Application->Initialize();
        platform::Application->CreateForm(Form1);
        velmorin::InspectorLink* link = velmorin::InspectorLink::Attach(*Form1);
        // Once the window is shown.
        if (options.inspector) QTimer::singleShot(0, [link] { link->OpenInspector(); });
        platform::Application->Run();
    } catch (const std::exception& error) {
        platform::Application->ShowException(error);
    }
    return 0;
}

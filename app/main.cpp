// Velmorin: start the application and its one window, and the Inspector
// beside it when asked for (--inspector).
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>

#include "app/display_guard.h"
#include "app/inspector_link.h"
#include "app/main_window.h"
#include "app/start_options.h"

int main(int argc, char* argv[]) {
    // Without a display: one line and status 1, not Qt's abort.
    std::optional<velmorin::DisplayGuard> no_display(std::in_place);
    platform::TApplication application(argc, argv);
    no_display.reset();

    // Qt has taken its own options out of argv by now.
    velmorin::StartOptions options;
    if (const std::string problem = velmorin::ReadStartOptions(argc, argv, options);
        !problem.empty()) {
        std::fprintf(stderr, "velmorin: %s\n", problem.c_str());
        return velmorin::kStartUsageError;
    }
    if (options.help) {
        std::fputs(velmorin::kStartHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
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

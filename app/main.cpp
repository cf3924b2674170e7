// Velmorin: start the application and its one window.
#include <exception>
#include <optional>

#include "app/display_guard.h"
#include "app/main_window.h"

int main(int argc, char* argv[]) {
    // Without a display: one line and status 1, not Qt's abort.
    std::optional<velmorin::DisplayGuard> no_display(std::in_place);
    platform::TApplication application(argc, argv);
    no_display.reset();
    try {
        platform::Application->Initialize();
        platform::Application->CreateForm(Form1);
        platform::Application->Run();
    } catch (const std::exception& error) {
        platform::Application->ShowException(error);
    }
    return 0;
}

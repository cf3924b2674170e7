// Velmorin: start the application and its one window.
#include <exception>

#include "app/main_window.h"

int main(int argc, char* argv[]) {
    platform::TApplication application(argc, argv);
    try {
        platform::Application->Initialize();
        platform::Application->CreateForm(Form1);
        platform::Application->Run();
    } catch (const std::exception& error) {
        platform::Application->ShowException(error);
    }
    return 0;
}

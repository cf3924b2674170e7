// Start-up without a display.
//
// When Qt cannot open a display it prints its own diagnosis and aborts the
// program. While a DisplayGuard lives (around the making of the application
// object), that failure instead prints the one line kNoDisplayLine on
// standard error and ends the program with status 1. Qt's other messages in
// that time are held and passed on to the handler before it when the guard
// goes, so nothing else is lost.
#pragma once

namespace velmorin {

inline constexpr const char* kNoDisplayLine =
    "velmorin: cannot open a display; velmorin-cli shows the analysis without a window";

class DisplayGuard {
  public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

}  // namespace velmorin

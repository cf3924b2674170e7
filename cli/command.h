// One command of velmorin-cli ("analyze", "study", ...): its declaration on
// the command line and its run. The program is a table of these (main.cpp).
#pragma once

#include <ostream>

#include "cli/command_line.h"

namespace velmorin::cli {

class Command {
  public:
    virtual ~Command() = default;

    // Declares the command and its options on the command line.
    virtual void Add(CommandLine& line) = 0;

    // Runs the command after a successful parse that chose it, with the
    // values of its options. Text output goes to `out`, messages to `err`;
    // what is written whole or not at all goes to its file itself. Returns
    // the exit status.
    virtual int Run(const CommandLine& line, std::ostream& out, std::ostream& err) const = 0;

    CLI::App* Declared() const { return command_; }

  protected:
    CLI::App* command_ = nullptr;  // set by Add
};

}  // namespace velmorin::cli

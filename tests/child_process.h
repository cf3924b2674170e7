// Starting a program as a child process, the way a user's shell would, but
// without a shell: the words of the command line are passed as they are.
//
// RunChild waits for the child to end and collects what it wrote to its
// standard output and standard error. A child that runs past the time limit
// is killed (with everything it started) and reported as timed out, so a
// hang fails a test instead of stalling the run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmorin_test {

struct ChildOptions {
    // Bytes for the child's standard input, through a pipe that is closed
    // after them; without them standard input is /dev/null.
    std::optional<std::string> input;
    // When set, standard output is this file or device, opened for writing
    // (not truncated), instead of being collected.
    std::string output_path;
    // The same for standard error (a terminal, say).
    std::string error_path;
    // "NAME=value" entries added to (or replacing those of) this process's
    // environment, and names removed from it.
    std::vector<std::string> set_environment;
    std::vector<std::string> unset_environment;
    // Working directory of the child; empty: this process's.
    std::string working_directory;
    // When this process is root, the child runs as the ordinary user and
    // group 65534 (nobody), for tests of file permissions.
    bool as_ordinary_user = false;
    // The child's file mode creation mask; unset: this process's.
    std::optional<unsigned> umask;
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

struct ChildResult {
    int status = -1;  // exit status, or -1 when the child did not exit by itself
    int signal = 0;   // the signal that ended it, or 0
    bool timed_out = false;
    std::string start_error;  // why the program could not be started; empty when it ran
    std::string out;
    std::string err;
};

// argv[0] is the program's file name (not looked up in PATH).
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace velmorin_test

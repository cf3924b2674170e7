// Writing a file whole or not at all, for any bytes.
//
// The bytes go to a new file beside the target, with a short name of fixed
// length (so every target name the file system accepts works), are synced to
// the disk, and only then is the new file renamed over the target; the folder
// is synced after the rename. A reader sees the old file or the whole new one,
// never a part; a failure leaves the target as it was and removes the new
// file. So does SIGINT, SIGTERM or SIGHUP during the write, where the signal
// would end the process: the new file is removed and the process ends as
// killed by the signal (the shell's status 128 + its number). Callers compute
// what they write before they call, so the new file exists only while the
// bytes are written.
//
// The target:
//   - a symbolic link is written through: the file it points to (after every
//     link in a chain) is replaced, the link stays;
//   - an existing regular file is replaced only if this process may write it,
//     and the new file keeps its mode (and, where allowed, owner and group);
//   - a new file gets mode 0666 less the umask;
//   - anything else that exists there (folder, named pipe, device, socket) is
//     refused and left untouched;
//   - "-" is standard output, written directly; so are the names that
//     stand for standard output itself, "/dev/stdout", "/dev/fd/1" and
//     "/proc/self/fd/1", whatever it is (a pipe, a terminal, a file).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "support/checked.h"

namespace velmorin {

// Writes into the open file; returns false when it could not (the write's
// error, if any, in errno).
using FileWriter = std::function<bool(std::FILE*)>;

// Done, or a one-line reason that reads after the target's name ("is a named
// pipe, not a regular file", "cannot be written: Permission denied").
Checked<void> WriteWholeFile(const std::string& path, const FileWriter& write);
Checked<void> WriteWholeFile(const std::string& path, std::string_view bytes);

// What WriteWholeFile would refuse now, before anything is computed for it:
// the reason it would give for a target in the way, one it may not write, or
// a folder where it cannot make the new file. Standard output is not
// examined. A write may still fail later (a full disk, say).
Checked<void> CheckOutput(const std::string& path);

// Whether WriteWholeFile writes `path` to standard output: "-" and the names
// of standard output itself.
bool IsStandardOutputName(const std::string& path);

}  // namespace velmorin

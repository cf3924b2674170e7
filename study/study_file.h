// Reading a study file: a regular file or a pipe, of bounded size.
//
// The name is opened once, without waiting (a device that would hold the
// open up does not), and the open descriptor is examined, so what is read is
// what was checked: only a regular file (or a symbolic link to one) or a pipe
// (a named pipe, /dev/stdin fed by a pipe, a shell's <(...)) is read; a
// directory, device or socket is refused before any byte is read. A pipe is
// read until its writer closes it, waiting for a writer that has not opened
// it yet. At most `limit` bytes are read: a larger regular file is refused by
// its size, a pipe as soon as it has sent more, so an endless source ends the
// read at the limit instead of taking all memory.
#pragma once

#include <cstddef>
#include <string>

#include "support/checked.h"

namespace velmorin {

// 64 MiB: a million designs of 64 bytes a line.
inline constexpr std::size_t kMaxStudyFileBytes = std::size_t{64} << 20;

// The whole file, or a one-line reason that reads after the file's name ("is
// a device, not a regular file or a pipe", "is larger than 64 MiB (67108864
// bytes), the most a study file may hold", "cannot be read: No such file or
// directory").
Checked<std::string> ReadStudyFile(const std::string& path, std::size_t limit = kMaxStudyFileBytes);

}  // namespace velmorin

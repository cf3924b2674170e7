// A text output that appears whole or not at all: standard output for "-",
// otherwise a temporary file beside the target, renamed over it only when
// everything was written. The file gets the usual permissions (0666 less the
// umask), not the temporary's 0600. A symbolic link is followed, so the file
// it names is replaced and the link stays. An existing target that is not a
// regular file (/dev/null, a terminal, a pipe) is written directly: renaming
// a file over it would replace the device or pipe itself.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace velmorin::cli {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes an uncommitted temporary

    // Returns "" or a one-line reason.
    std::string Open(const std::string& path);
    bool Write(std::string_view text);  // false once anything failed
    // Flushes and, for a file, syncs and renames. Returns "" or a reason.
    std::string Commit();

  private:
    std::string path_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool direct_ = false;  // an existing non-regular file, written in place
    int error_ = 0;        // errno of the first failed write
};

}  // namespace velmorin::cli

// Standard output for the text the commands print: bytes go to descriptor 1
// through a buffer of this object's own, and the first write that fails is
// kept with its errno. The program checks once, at the end, and names the
// cause ("No space left on device") however long after the failure that is;
// the stream's own state keeps no cause, and errno by then tells of other
// calls. After a failure further output is dropped. On a terminal each line
// is written as it ends, as the C library writes standard output there, so
// the lines keep their order with the messages on standard error.
#pragma once

#include <unistd.h>

#include <array>
#include <streambuf>

namespace velmorin::cli {

class StandardOutput : public std::streambuf {
  public:
    explicit StandardOutput(int fd = STDOUT_FILENO);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // The errno of the first failed write, or 0.
    int Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

  private:
    // Writes what the buffer holds; false once a write has failed.
    bool Drain();

    int fd_;
    bool by_line_;
    int error_ = 0;
    std::array<char, 65536> buffer_{};
};

}  // namespace velmorin::cli

#include "study/study_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/descriptor.h"

namespace velmorin {
namespace {

std::string CannotRead(int error) {
    return "cannot be read: " + std::generic_category().message(error);
}

std::string NotReadable(unsigned mode) {
    return "is " + KindFromMode(mode) + ", not a regular file or a pipe";
}

// "64 MiB (67108864 bytes)", or the bytes alone for a limit of no whole MiB.
std::string LimitText(std::size_t limit) {
    const std::string bytes = std::to_string(limit) + (limit == 1 ? " byte" : " bytes");
    if (limit == 0 || limit % (std::size_t{1} << 20) != 0) return bytes;
    return std::to_string(limit >> 20) + " MiB (" + bytes + ")";
}

// Waits until the pipe has bytes or its writer has gone. A pipe opened
// before any writer reports neither until one has come and written or gone.
bool WaitForPipe(int fd) {
    pollfd wait{fd, POLLIN, 0};
    for (;;) {
        if (::poll(&wait, 1, -1) >= 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

Checked<std::string> ReadStudyFile(const std::string& path, std::size_t limit) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        // A socket cannot be opened at all (ENXIO); name it by its kind.
        struct stat status {};
        if (error == ENXIO && ::stat(path.c_str(), &status) == 0)
            return Refusal{NotReadable(status.st_mode)};
        return Refusal{CannotRead(error)};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return Refusal{CannotRead(errno)};
    const bool pipe = S_ISFIFO(status.st_mode);
    if (!S_ISREG(status.st_mode) && !pipe) return Refusal{NotReadable(status.st_mode)};
    const std::string too_large =
        "is larger than " + LimitText(limit) + ", the most a study file may hold";
    if (!pipe && static_cast<std::size_t>(status.st_size) > limit) return Refusal{too_large};

    std::string read;
    char buffer[65536];
    for (;;) {
        if (pipe && !WaitForPipe(file.get())) return Refusal{CannotRead(errno)};
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) break;  // the end of the file, or the writer closed the pipe
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Refusal{CannotRead(errno)};
        }
        if (static_cast<std::size_t>(got) > limit - read.size()) return Refusal{too_large};
        read.append(buffer, static_cast<std::size_t>(got));
    }
    return read;
}

}  // namespace velmorin

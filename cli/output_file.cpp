/*
 * Writes text to standard output, a device or pipe, or a temporary that later replaces the target.
 * Open picks one of the three and must succeed before Write or Commit, which use file_ unchecked.
 * The first error is kept in error_ and blocks the rename, leaving the temporary for the
 * destructor to remove.
 */
#include "cli/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/core/design.h"

namespace velmorin::cli {
namespace {

std::string Reason(int error) {
    return std::generic_category().message(error);
}

// The mask can be read only by setting it, so it is set to 0 and put back at once.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

// After a successful Commit to a regular file both members are empty and nothing happens here.
// Standard output stays open.
OutputFile::~OutputFile() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::string OutputFile::Open(const std::string& path) {
    path_ = path;
    if (path == "-") {
        file_ = stdout;
        return {};
    }
    struct stat status {};
    std::string target = path;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return "cannot write " + QuotedText(path) + ": it is a directory";
        if (!S_ISREG(status.st_mode)) {
            file_ = std::fopen(path.c_str(), "w");
            if (file_ == nullptr) return "cannot write " + QuotedText(path) + ": " + Reason(errno);
            direct_ = true;
            return {};
        }
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        if (!ec) target = resolved.string();
    }
    path_ = target;
    // The temporary shares the target's directory because rename cannot cross file systems.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return "cannot write " + QuotedText(target) + ": " + Reason(errno);
    // With a umask of 022 the mode becomes 0644.
    if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0 || (file_ = ::fdopen(fd, "w")) == nullptr) {
        // errno is saved first, as close and unlink may change it.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return "cannot write " + QuotedText(target) + ": " + Reason(error);
    }
    temporary_ = std::move(temporary);
    return {};
}

bool OutputFile::Write(std::string_view text) {
    if (error_ != 0) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        // A short write that sets no errno counts as EIO, so error_ cannot stay 0.
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

std::string OutputFile::Commit() {
    const std::string what =
        path_ == "-" ? "cannot write the output" : "cannot write " + QuotedText(path_);
    if (error_ == 0 && std::fflush(file_) != 0) error_ = errno;
    if (direct_) {
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (error_ == 0 && closed != 0) error_ = errno;
    }
    if (temporary_.empty()) return error_ == 0 ? "" : what + ": " + Reason(error_);
    // The flush above must come first: fsync sees only what has left the stdio buffer.
    if (error_ == 0 && ::fsync(::fileno(file_)) != 0) error_ = errno;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (error_ == 0 && closed != 0) error_ = errno;
    if (error_ == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) error_ = errno;
    if (error_ != 0) return what + ": " + Reason(error_);
    temporary_.clear();
    return {};
}

}  // namespace velmorin::cli

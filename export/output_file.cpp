#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <vector>

#include "raster/palette_file.h"

namespace velmorin {
namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a chain
constexpr int kNameTries = 100;

std::string Message(int error) {
    return std::generic_category().message(error);
}

std::string CannotWrite(int error) {
    return "cannot be written: " + Message(error);
}

// The folder part of a name ("." for a bare name), kept as written.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The name a chain of symbolic links ends at (which need not exist yet), or
// a reason.
std::string FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {};
        if (hops == kMostLinks) return CannotWrite(ELOOP);
        std::vector<char> link(static_cast<std::size_t>(status.st_size) + 256);
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return CannotWrite(errno);
        if (static_cast<std::size_t>(length) == link.size()) return CannotWrite(ENAMETOOLONG);
        const std::string next(link.data(), static_cast<std::size_t>(length));
        const bool relative_here =
            !next.empty() && next.front() != '/' && target.find('/') != std::string::npos;
        target = relative_here ? FolderOf(target) + "/" + next : next;
    }
}

// A new file in the folder with a name of fixed length; the kernel applies
// the umask to 0666. Returns the descriptor, or -1 with errno set.
int CreateNewFile(const std::string& folder, std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = folder + "/.velmorin-";
        for (int i = 0; i < 8; ++i)
            name.push_back(kLetters[letter(random)]);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Syncs the folder so the rename itself is on the disk. File systems that
// cannot sync a folder say so with EINVAL; that is no failure.
int SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

std::string WriteToStandardOutput(const FileWriter& write) {
    errno = 0;
    bool ok = write(stdout);
    int error = errno;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        ok = false;
        error = errno;
    }
    if (ok) return {};
    return "cannot be written to standard output: " + Message(error != 0 ? error : EIO);
}

}  // namespace

std::string WriteWholeFile(const std::string& path, const FileWriter& write) {
    if (path.empty()) return "is not a file name";
    if (path == "-") return WriteToStandardOutput(write);

    std::string target;
    if (std::string reason = FollowLinks(path, target); !reason.empty()) return reason;

    // What stands at the target now: nothing, or a regular file this process
    // may write by the system's rules (permission bits and ACLs for the
    // effective user, a read-only file system, an immutable file). The file
    // is not opened for the check, so nothing that watches it sees a write.
    struct stat old {};
    bool replacing = false;
    if (::lstat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            return "is " + raster::KindFromMode(old.st_mode) + ", not a regular file";
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            return CannotWrite(errno);
        }
        replacing = true;
    } else if (errno != ENOENT) {
        return CannotWrite(errno);
    }

    const std::string folder = FolderOf(target);
    std::string temporary;
    const int fd = CreateNewFile(folder, temporary);
    if (fd < 0) return CannotWrite(errno);
    if (replacing) {
        // Owner first: a change of owner clears the set-id bits of the mode.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            (void)::fchown(fd, old.st_uid, old.st_gid);
        }
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return CannotWrite(error);
    }
    errno = 0;
    bool ok = write(file);
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    if (ok && (std::fflush(file) != 0 || std::ferror(file) || ::fsync(fd) != 0)) {
        ok = false;
        error = errno != 0 ? errno : EIO;
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return CannotWrite(error);
    }
    if (const int sync_error = SyncFolder(folder); sync_error != 0) {
        return "was replaced, but its folder could not be synced: " + Message(sync_error);
    }
    return {};
}

std::string WriteWholeFile(const std::string& path, std::string_view bytes) {
    return WriteWholeFile(path, [bytes](std::FILE* file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
}

}  // namespace velmorin

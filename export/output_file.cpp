#include "export/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "support/descriptor.h"
#include "support/message_text.h"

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

// Why no new file can be made in `folder`, naming the folder: the file
// itself may be one the user may write, the folder is what refuses it.
std::string FolderCannotWrite(const std::string& folder, int error) {
    const std::string named =
        "cannot be written: its folder " + QuotedText(folder, kShownNameCharacters);
    if (error == ENOENT) return named + " does not exist";
    if (error == ENOTDIR) return named + " is not a folder";
    return named + " may not be written (" + Message(error) + ")";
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

// ---------------------------------------------------------------- stop signals
//
// The new file exists from its creation to its rename. A signal that ends
// the process in between (SIGINT from Ctrl+C, SIGTERM, SIGHUP when the
// terminal goes) would leave it behind, so a handler of ours removes it and
// then ends the process as the signal's default action would (re-raised with
// that action, so the parent sees the process killed by the signal and the
// shell reports 128 + its number).
//
// The handler is installed for each signal whose action is the default one
// when a write begins, and stays: while no write is under way it only ends
// the process as the default would. A signal that is ignored or handled by
// someone else keeps its action; it does not end the process, and the write
// ends as usual. Each write in progress holds one slot of a fixed table: its
// name in a buffer of the slot's own, published by an atomic state, which is
// all the handler reads (async-signal-safe: it calls only unlink, sigaction
// and raise). In the writing thread the signals are held off while a slot
// changes hands with its file (created and armed, renamed or removed and
// disarmed), so the handler removes exactly the file this process made.

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 8;  // writes at once that are guarded; more go unguarded

enum SlotState : int { kFree, kClaimed, kArmed };

struct TemporarySlot {
    std::atomic<int> state{kFree};
    char name[PATH_MAX] = {};
};

std::array<TemporarySlot, kSlots> temporary_slots;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemoveTemporaryFilesAndStop(int signal) {
    const int saved = errno;
    for (TemporarySlot& slot : temporary_slots) {
        if (slot.state.load() == kArmed) ::unlink(slot.name);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked while the handler runs, so delivered, with the default action,
    // as it returns.
    ::raise(signal);
    errno = saved;
}

void InstallStopHandler() {
    static std::mutex installing;
    const std::lock_guard lock(installing);
    for (const int signal : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        const bool plain = (current.sa_flags & SA_SIGINFO) == 0;
        if (!plain || current.sa_handler != SIG_DFL) continue;
        struct sigaction ours {};
        ours.sa_handler = RemoveTemporaryFilesAndStop;
        sigemptyset(&ours.sa_mask);
        for (const int other : kStopSignals)
            sigaddset(&ours.sa_mask, other);
        ::sigaction(signal, &ours, nullptr);
    }
}

// Holds the stop signals off in this thread for its lifetime.
class StopSignalsHeld {
  public:
    StopSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kStopSignals)
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  private:
    sigset_t before_;
};

// The new file of one write, removed by the handler while armed.
class TemporaryGuard {
  public:
    TemporaryGuard() {
        InstallStopHandler();
        for (TemporarySlot& candidate : temporary_slots) {
            int free = kFree;
            if (candidate.state.compare_exchange_strong(free, kClaimed)) {
                slot_ = &candidate;
                return;
            }
        }
    }
    ~TemporaryGuard() {
        if (slot_ != nullptr) slot_->state.store(kFree);
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

    // Called with the signals held, right after the file was made.
    void Arm(const std::string& name) {
        if (slot_ == nullptr || name.size() >= sizeof slot_->name) return;
        std::memcpy(slot_->name, name.c_str(), name.size() + 1);
        slot_->state.store(kArmed);
    }
    // Called with the signals held, right after the file was renamed or
    // removed.
    void Disarm() {
        if (slot_ != nullptr) slot_->state.store(kClaimed);
    }

  private:
    TemporarySlot* slot_ = nullptr;
};

Checked<void> WriteToStandardOutput(const FileWriter& write) {
    errno = 0;
    bool ok = write(stdout);
    int error = errno;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        ok = false;
        error = errno;
    }
    if (ok) return {};
    return Refusal{"cannot be written to standard output: " + Message(error != 0 ? error : EIO)};
}

// The file a write replaces or makes, after the links.
struct Target {
    std::string name;
    bool replacing = false;
    struct stat old {};  // when replacing
};

// What stands at the target now: nothing, or a regular file this process
// may write by the system's rules (permission bits and ACLs for the
// effective user, a read-only file system, an immutable file); else the
// reason. The file is not opened for the check, so nothing that watches it
// sees a write.
std::string ExamineTarget(const std::string& path, Target& target) {
    if (std::string reason = FollowLinks(path, target.name); !reason.empty()) return reason;
    if (::lstat(target.name.c_str(), &target.old) == 0) {
        if (!S_ISREG(target.old.st_mode)) {
            return "is " + KindFromMode(target.old.st_mode) + ", not a regular file";
        }
        if (::faccessat(AT_FDCWD, target.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) !=
            0) {
            return CannotWrite(errno);
        }
        target.replacing = true;
    } else if (errno != ENOENT) {
        return CannotWrite(errno);
    }
    return {};
}

// The replacement keeps the owner and the mode of the file it replaces.
void KeepOwnerAndMode(int fd, const struct stat& old) {
    // Owner first: a change of owner clears the set-id bits of the mode.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        (void)::fchown(fd, old.st_uid, old.st_gid);
    }
    (void)::fchmod(fd, old.st_mode & 07777);
}

// Writes the new file through `write`, then flushes, syncs and closes it
// (the descriptor too when the stream cannot be made); 0 or the error.
int WriteNewFile(int fd, const FileWriter& write) {
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        return error != 0 ? error : EIO;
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
    if (ok) return 0;
    return error != 0 ? error : EIO;
}

}  // namespace

Checked<void> CheckOutput(const std::string& path) {
    if (path.empty()) return Refusal{"is not a file name"};
    if (IsStandardOutputName(path)) return {};
    Target target;
    if (std::string reason = ExamineTarget(path, target); !reason.empty()) return Refusal{reason};
    // The new file is made in the target's folder.
    const std::string folder = FolderOf(target.name);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return Refusal{FolderCannotWrite(folder, errno)};
    }
    return {};
}

bool IsStandardOutputName(const std::string& path) {
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

Checked<void> WriteWholeFile(const std::string& path, const FileWriter& write) {
    if (path.empty()) return Refusal{"is not a file name"};
    if (IsStandardOutputName(path)) return WriteToStandardOutput(write);

    Target target;
    if (std::string reason = ExamineTarget(path, target); !reason.empty()) return Refusal{reason};
    const std::string folder = FolderOf(target.name);
    std::string temporary;
    TemporaryGuard guard;
    int fd = -1;
    {
        const StopSignalsHeld held;
        fd = CreateNewFile(folder, temporary);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM ||
                error == EROFS)
                return Refusal{FolderCannotWrite(folder, error)};
            return Refusal{CannotWrite(error)};
        }
        guard.Arm(temporary);
    }
    if (target.replacing) KeepOwnerAndMode(fd, target.old);
    int error = WriteNewFile(fd, write);
    if (error == 0) {
        const StopSignalsHeld held;
        if (std::rename(temporary.c_str(), target.name.c_str()) == 0) {
            guard.Disarm();
        } else {
            error = errno;
        }
    }
    if (error != 0) {
        // The new file goes, with the signals held, and the guard forgets it.
        const StopSignalsHeld held;
        ::unlink(temporary.c_str());
        guard.Disarm();
        return Refusal{CannotWrite(error)};
    }
    if (const int sync_error = SyncFolder(folder); sync_error != 0) {
        return Refusal{"was replaced, but its folder could not be synced: " + Message(sync_error)};
    }
    return {};
}

Checked<void> WriteWholeFile(const std::string& path, std::string_view bytes) {
    return WriteWholeFile(path, [bytes](std::FILE* file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
}

}  // namespace velmorin

#include "os/os_file.h"

#include "tintmill/file_error.h"
#include "tintmill/standard_streams.h"
#include "tintmill/text_paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <linux/capability.h>
#include <linux/fs.h>
#include <mutex>
#include <pthread.h>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// Anonymous files where the system has them; TINTMILL_NAMED_TEMP_FILES builds the fallback
// that file systems without them get, so that the tests can run it too.
#if defined(O_TMPFILE) && !defined(TINTMILL_NAMED_TEMP_FILES)
#define TINTMILL_ANONYMOUS_FILES 1
#else
#define TINTMILL_ANONYMOUS_FILES 0
#endif

namespace tintmill::os {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Signals that end a program (SIGINT, SIGTERM, SIGHUP) may come at any moment, to any thread.
// Most of the time they keep their default action: the system ends every thread at once, even
// one that waits on a stalled network file system, and a file without a name goes with the
// program. Two things must not be cut short that way: a step that puts files in place, whose
// temporary name would be left behind, and a named temporary file, which must be removed
// first. Blocking the signals in the thread that runs a step is not enough, as the system then
// gives them to another thread; so while either exists, a handler of ours catches them. It
// removes the named files and ends the program as the signal would have; during a step, it
// leaves that to the step's end instead. A program that handles these signals itself keeps
// its own handlers. Other signals are held off only in the thread that runs a step (and in a
// helper it starts): elsewhere they act as a power cut would, and the next run in the folder
// clears what they left.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Temporary files of ours that have a name. Fixed storage, as a signal handler may not
// allocate; it reads `live` before `path`, which is written first.
struct NamedTemporaryFile {
    std::atomic<bool> live{false};
    char path[PATH_MAX] = {};
};
NamedTemporaryFile namedTemporaryFiles[8];

std::atomic<int> stepsUnderWay{0};
std::atomic<int> pendingSignal{0}; // caught during a step, to take effect at its end

// Removes the named temporary files and sends `signal` again with its default action, which
// ends the program once a thread does not block it.
void removeNamedFilesAndEndBy(int signal) {
    for (const auto& file : namedTemporaryFiles) {
        if (file.live.load(std::memory_order_acquire))
            ::unlink(file.path);
    }
    ::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
}

// The pending signal is set before the steps are counted, and a step's end counts before it
// looks at the signal: whichever comes last sees the other, and no signal is lost.
extern "C" void onEndingSignal(int signal) {
    pendingSignal.store(signal);
    if (stepsUnderWay.load() == 0) {
        if (const int pending = pendingSignal.exchange(0))
            removeNamedFilesAndEndBy(pending);
    }
}

std::mutex catchingMutex; // over the two below; never taken by the handler
int reasonsToCatch = 0;   // steps under way and named temporary files
bool caught[std::size(endingSignals)] = {};

// `more`: one more reason to catch the ending signals; otherwise one fewer. The handler is
// installed with the first and taken away with the last.
void catchEndingSignals(bool more) {
    const std::lock_guard lock(catchingMutex);
    if (more ? reasonsToCatch++ > 0 : --reasonsToCatch > 0)
        return;
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        struct sigaction current {};
        if (::sigaction(endingSignals[i], nullptr, &current) != 0)
            continue;
        const bool isOurs =
            !(current.sa_flags & SA_SIGINFO) && current.sa_handler == onEndingSignal;
        if (more && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
            struct sigaction ours {};
            ours.sa_handler = onEndingSignal;
            ours.sa_flags = SA_RESTART;
            sigfillset(&ours.sa_mask);
            caught[i] = ::sigaction(endingSignals[i], &ours, nullptr) == 0;
        } else if (!more && caught[i]) {
            if (isOurs)
                ::signal(endingSignals[i], SIG_DFL);
            caught[i] = false;
        }
    }
}

// A step that puts files in place, or names or removes a temporary file: a signal that ends
// the program waits until it is done (see above). It must be short.
class HeldSignals {
public:
    HeldSignals() {
        // In this thread every signal waits, so that the step is never cut short here, and a
        // helper process it starts inherits that and finishes whatever is sent to the group.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &m_previous);
        catchEndingSignals(true);
        ++stepsUnderWay;
    }
    ~HeldSignals() {
        if (--stepsUnderWay == 0) {
            if (const int pending = pendingSignal.exchange(0))
                removeNamedFilesAndEndBy(pending);
        }
        catchEndingSignals(false);
        // A signal sent meanwhile to a thread that cannot take it (one held up in a stalled
        // read, say) is taken here, with its default action again.
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t m_previous;
};

// Several threads may write named files at once; the signal handler takes no lock.
std::mutex namedFilesMutex;

// Call with signals held. False when there is no room (the file then just is not removed).
bool registerTemporaryFile(const std::filesystem::path& path) {
    const std::lock_guard lock(namedFilesMutex);
    const std::string& text = path.native();
    for (auto& file : namedTemporaryFiles) {
        if (!file.live.load() && text.size() < sizeof file.path) {
            std::memcpy(file.path, text.c_str(), text.size() + 1);
            file.live.store(true, std::memory_order_release);
            catchEndingSignals(true);
            return true;
        }
    }
    return false;
}

// Call with signals held, once the name is gone.
void forgetTemporaryFile(const std::filesystem::path& path) {
    const std::lock_guard lock(namedFilesMutex);
    for (auto& file : namedTemporaryFiles) {
        if (file.live.load() && path.native() == file.path) {
            file.live.store(false);
            catchEndingSignals(false);
        }
    }
}

// Whether `name` is one that namedTempPath() or randomTempPath() makes.
bool isTemporaryName(std::string_view name) {
    constexpr std::string_view prefix = ".tintmill-";
    constexpr std::string_view suffix = ".tmp";
    return name.size() == prefix.size() + 16 + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix);
}

// A name for a temporary file in `folder` that tells which process wrote it: the first 8 of
// the 16 hex digits are its process ID, the rest random.
std::filesystem::path namedTempPath(const std::filesystem::path& folder) {
    std::random_device entropy;
    char name[40];
    std::snprintf(name, sizeof name, ".tintmill-%08x%08x.tmp", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(entropy()));
    return folder / name;
}

// Whether the process that wrote the temporary file `name` is gone.
bool writerIsGone(std::string_view name) {
    const std::string digits(name.substr(std::string_view(".tintmill-").size(), 8));
    char* end = nullptr;
    const unsigned long pid = std::strtoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + digits.size() || pid == 0 || pid > INT_MAX)
        return true; // not a name of ours: a lock alone decides
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes from `folder` the temporary files of our own that runs killed outright left behind.
// A live run holds a lock on its file from just after creating it, and its process exists
// from before: a file that can be locked and whose writer is gone is debris. It is removed
// only if its name still leads to the file that was locked.
void removeDebrisOfDeadRuns(const std::filesystem::path& folder) {
    static std::set<std::string> cleaned; // once per folder is enough
    {
        const std::lock_guard lock(namedFilesMutex);
        if (!cleaned.insert(folder.native()).second)
            return;
    }
    DIR* const dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const std::filesystem::path path = folder / entry->d_name;
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        // Where the file system keeps no locks, the writer's process alone tells.
        const auto lockedOrNoLocks = [&] {
            return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
        };
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            lockedOrNoLocks() && writerIsGone(entry->d_name) &&
            ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && named.st_nlink == 1)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Creates a named temporary file in `folder`, locked for as long as it is open, and removed
// by a signal that ends the program. Fails with EEXIST when `temp` is taken.
int createNamedTemporaryFile(const std::filesystem::path& temp, mode_t mode) {
    int fd = -1;
    {
        const HeldSignals held;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0)
            registerTemporaryFile(temp);
    }
    if (fd < 0)
        return -1;
    // Another run may hold the lock for a moment while it looks at the file; should the file
    // be gone once it lets go, take another name. A file system without locks has the
    // process ID in the name to go by.
    struct stat status {};
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR)
        ;
    if (::fstat(fd, &status) != 0 || status.st_nlink == 0) {
        const HeldSignals held;
        forgetTemporaryFile(temp);
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

#if TINTMILL_ANONYMOUS_FILES
// The ways to give the anonymous file `fd` a name: through /proc, or directly (which needs a
// capability ordinary users lack). Prepared beforehand, as a vfork child may not allocate.
struct AnonymousLink {
    int fd;
    std::string self;
    bool byDescriptor; // directly, which spares the system a walk through /proc

    // `direct`: name it directly, as namesDirectly() tells.
    AnonymousLink(int file, bool direct)
        : fd(file), self("/proc/self/fd/" + std::to_string(file)), byDescriptor(direct) {}

    // Asked each time: a sandbox may take /proc away from a running process.
    static bool procIsMounted() { return ::access("/proc/self/fd", F_OK) == 0; }

    // Without /proc, naming the file by its descriptor needs CAP_DAC_READ_SEARCH.
    static bool canNameByDescriptor() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        return (data[CAP_DAC_READ_SEARCH / 32].effective & (1u << (CAP_DAC_READ_SEARCH % 32))) != 0;
    }
    static bool canName() { return canNameByDescriptor() || procIsMounted(); }
    // Directly where the capability allows it, or where there is no /proc to go through.
    static bool namesDirectly() { return canNameByDescriptor() || !procIsMounted(); }

    // `path` is taken in the folder `dir`, if given. Fails with EEXIST when the name is taken.
    bool to(const char* path, int dir = AT_FDCWD) const {
        if (byDescriptor)
            return ::linkat(fd, "", dir, path, AT_EMPTY_PATH) == 0;
        return ::linkat(AT_FDCWD, self.c_str(), dir, path, AT_SYMLINK_FOLLOW) == 0;
    }
};

// Names the file `temp`, then renames it over `target`, both in the folder `dir` if given;
// an error number, or 0.
int linkAndRename(const AnonymousLink& link, const char* temp, const char* target,
                  int dir = AT_FDCWD) {
    if (!link.to(temp, dir))
        return errno;
    if (::renameat(dir, temp, dir, target) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp, 0);
        return error;
    }
    return 0;
}

// The folder to make the name of `target` in and the name there: the descriptor of its
// folder that the replacement was begun with, which spares a walk down the path each time.
std::pair<int, std::string> whereToName(const Replacement& replacement,
                                        const std::filesystem::path& target) {
    if (replacement.folder == noHandle)
        return {AT_FDCWD, target.native()};
    return {static_cast<int>(replacement.folder), target.filename().native()};
}

// Files whose targets exist, each to be named and renamed over its target.
struct Renaming {
    AnonymousLink link;
    int dir;          // the folder `temp` and `target` are in, or AT_FDCWD
    std::string temp; // its names, prepared beforehand: a vfork child may not allocate
    std::string target;
    int result = EIO;
};

// Whether the file `fd` is the one that `target` names in the folder `dir`.
bool isInPlace(int fd, int dir, const char* target) {
    struct stat ours {};
    struct stat there {};
    return ::fstat(fd, &ours) == 0 && ::fstatat(dir, target, &there, 0) == 0 &&
           ours.st_dev == there.st_dev && ours.st_ino == there.st_ino;
}

// An existing name can only be replaced by a rename, so each file must get a temporary name
// first. Both steps run in a vfork child: once started it finishes even if this process is
// killed (SIGKILL included), so no temporary name outlives its rename; and it blocks every
// signal, as the thread that starts it does, so Ctrl+C, which a terminal sends to the whole
// process group, does not stop it halfway either. One child does many files, at about the cost
// of one. It sends the results down a pipe rather than through the memory it shares with this
// process, which some tools (sanitizers, valgrind) make a copy of.
void linkAndRenameToTheEnd(std::span<Renaming> renamings) {
    const auto renameAll = [renamings](int* results) {
        for (std::size_t i = 0; i < renamings.size(); ++i) {
            const Renaming& renaming = renamings[i];
            results[i] = linkAndRename(renaming.link, renaming.temp.c_str(),
                                       renaming.target.c_str(), renaming.dir);
        }
    };
    std::vector<int> results(renamings.size(), -1);
    const HeldSignals held;
    int ends[2];
    const bool piped = ::pipe2(ends, O_CLOEXEC) == 0;
    const pid_t child = piped ? ::vfork() : -1;
    if (child == 0) {
        renameAll(results.data());
        const std::size_t size = results.size() * sizeof(int);
        ::_exit(::write(ends[1], results.data(), size) == static_cast<ssize_t>(size) ? 0 : 1);
    }
    if (child < 0) {
        if (piped) {
            ::close(ends[0]);
            ::close(ends[1]);
        }
        renameAll(results.data());
    } else {
        ::close(ends[1]);
        // Waited for, unless reaped elsewhere (SIGCHLD ignored); either way it has ended.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR)
            ;
        std::vector<int> sent(results.size(), -1);
        auto* at = reinterpret_cast<char*>(sent.data());
        const char* const end = at + sent.size() * sizeof(int);
        for (ssize_t got = 0; at < end; at += got) {
            got = ::read(ends[0], at, static_cast<std::size_t>(end - at));
            if (got < 0 && errno == EINTR)
                got = 0;
            else if (got <= 0)
                break;
        }
        ::close(ends[0]);
        results = std::move(sent);
    }
    // Where no result came (the child was killed), the folder tells.
    for (std::size_t i = 0; i < renamings.size(); ++i) {
        int result = results[i];
        if (result < 0)
            result = isInPlace(renamings[i].link.fd, renamings[i].dir, renamings[i].target.c_str())
                         ? 0
                         : EIO;
        renamings[i].result = result;
    }
}
#endif

// The file's flags (immutable, append-only, ...), or 0 where they cannot be read.
unsigned fileFlags(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = 0;
    ::close(fd);
    return static_cast<unsigned>(flags);
}

// The error `code` of creating a file in the folder of `target`, put in words where the
// system's own would not say which folder is meant.
std::error_code whyNotCreated(int code, const std::filesystem::path& target) {
    const std::filesystem::path folder = folderOf(target);
    if (code == ENOENT && ::access(folder.c_str(), F_OK) != 0 && errno == ENOENT)
        return makeRefusal(Refusal::folderMissing);
    if ((code == EACCES || code == EPERM) &&
        ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES)
        return makeRefusal(Refusal::folderNotWritable);
    return {code, std::generic_category()};
}

// The error `code` of creating the new file beside `target`, as whyNotCreated() words it.
// A folder that is there yet takes no new file either denies the user or, where its
// permissions allow, has a file system that makes none there (/proc says ENOENT, /sys EACCES).
std::error_code whyNoNewFile(int code, const std::filesystem::path& target) {
    const std::error_code error = whyNotCreated(code, target);
    if ((code != ENOENT && code != EACCES && code != EPERM) ||
        error != std::error_code(code, std::generic_category()))
        return error;
    if (::faccessat(AT_FDCWD, folderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return makeRefusal(Refusal::folderTakesNoFiles);
    return errno == EACCES ? makeRefusal(Refusal::folderNotWritable) : error;
}

// The error `code` of replacing the existing `target` by a rename, in words where the
// system's own would not say why.
std::error_code whyNotReplaced(int code, const std::filesystem::path& target) {
    if (code != EPERM && code != EACCES)
        return {code, std::generic_category()};
    const unsigned flags = fileFlags(target.c_str());
    if (flags & FS_IMMUTABLE_FL)
        return makeRefusal(Refusal::immutable);
    if (flags & FS_APPEND_FL)
        return makeRefusal(Refusal::appendOnly);
    struct stat folder {};
    struct stat file {};
    if (::stat(folderOf(target).c_str(), &folder) == 0 && ::lstat(target.c_str(), &file) == 0 &&
        (folder.st_mode & S_ISVTX) && ::geteuid() != 0 && file.st_uid != ::geteuid() &&
        folder.st_uid != ::geteuid())
        return makeRefusal(Refusal::stickyFolder);
    return whyNotCreated(code, target);
}

// Whether the user may write the existing `target` (owned by `owner`), as the system would
// decide on opening it for writing; root may write anything not flagged immutable.
std::error_code mayWrite(const std::filesystem::path& target, uid_t owner) {
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) {
        // Writing is allowed, but an append-only file may not be replaced.
        if (fileFlags(target.c_str()) & FS_APPEND_FL)
            return makeRefusal(Refusal::appendOnly);
        return {};
    }
    if (errno == EACCES)
        return makeRefusal(owner == ::geteuid() ? Refusal::readOnly : Refusal::permissionDenied);
    if (errno == EPERM && (fileFlags(target.c_str()) & FS_IMMUTABLE_FL))
        return makeRefusal(Refusal::immutable);
    return lastError();
}

constexpr const char* accessListName = "system.posix_acl_access";

// The value of the attribute `name` of `path` (not following a link), or nothing.
std::optional<std::string> attribute(const char* path, const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path, name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::lgetxattr(path, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) // grown in between: ask again
            return std::nullopt;
    }
    return std::nullopt;
}

// The permission bits that grant no more than the access control list `list` did: its
// mask stands in the group bits, but the owning group may have had less.
mode_t bitsWithoutList(mode_t mode, const std::string& list) {
    constexpr std::size_t headerSize = 4;
    constexpr std::size_t entrySize = 8;
    constexpr unsigned groupObject = 0x04;
    unsigned owningGroup = 0; // nothing, unless the list says otherwise
    for (std::size_t at = headerSize; at + entrySize <= list.size(); at += entrySize) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(list[at + i]); };
        const unsigned tag = byte(0) | (byte(1) << 8);
        const unsigned permissions = byte(2) | (byte(3) << 8);
        if (tag == groupObject)
            owningGroup = permissions & 07;
    }
    return (mode & ~mode_t{070}) | (mode & (owningGroup << 3));
}

// Hands the access control list and the user attributes of `target` on to the new file
// `fd`; returns the permission bits it may have, fewer than `mode` where the list could
// not be handed on.
mode_t handOnAttributes(const char* target, int fd, mode_t mode) {
    if (const auto list = attribute(target, accessListName)) {
        if (::fsetxattr(fd, accessListName, list->data(), list->size(), 0) != 0)
            mode = bitsWithoutList(mode, *list);
    } else {
        // A list the folder handed down would grant what the old file did not.
        (void)::fremovexattr(fd, accessListName);
    }
    const ssize_t size = ::llistxattr(target, nullptr, 0);
    if (size <= 0)
        return mode;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::llistxattr(target, names.data(), names.size());
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        if (std::strncmp(name, "user.", 5) != 0)
            continue;
        if (const auto value = attribute(target, name))
            (void)::fsetxattr(fd, name, value->data(), value->size(), 0);
    }
    return mode;
}

// Puts the complete file in place of `target`. `direct`: an anonymous file is named by its
// descriptor (see AnonymousLink), as the caller found out.
std::error_code putInPlace(Replacement& replacement, const std::filesystem::path& target,
                           bool direct) {
    if (!replacement.tempPath.empty()) {
        const HeldSignals held;
        if (::rename(replacement.tempPath.c_str(), target.c_str()) != 0)
            return whyNotReplaced(errno, target);
        forgetTemporaryFile(replacement.tempPath);
        replacement.tempPath.clear();
        return {};
    }
#if TINTMILL_ANONYMOUS_FILES
    const AnonymousLink link(static_cast<int>(replacement.handle), direct);
    const auto [dir, name] = whereToName(replacement, target);
    // A new name is made in one step, leaving nothing behind whenever the program ends.
    if (!replacement.targetExisted) {
        if (link.to(name.c_str(), dir))
            return {};
        if (errno != EEXIST)
            return whyNotCreated(errno, target);
    }
    const std::filesystem::path folder =
        dir == AT_FDCWD ? folderOf(target) : std::filesystem::path();
    for (int attempt = 0; attempt < 8; ++attempt) {
        Renaming renaming{
            .link = link, .dir = dir, .temp = randomTempPath(folder).string(), .target = name};
        linkAndRenameToTheEnd({&renaming, 1});
        if (renaming.result == 0)
            return {};
        if (renaming.result != EEXIST)
            return whyNotReplaced(renaming.result, target);
    }
    return std::make_error_code(std::errc::file_exists);
#else
    (void)direct;
    return std::make_error_code(std::errc::operation_not_supported);
#endif
}

// putInPlace(), then the file is closed: it is the destination's now.
std::error_code placeAndClose(Replacement& replacement, const std::filesystem::path& target,
                              bool direct) {
    if (const std::error_code error = putInPlace(replacement, target, direct))
        return error;
    ::close(static_cast<int>(replacement.handle));
    replacement.handle = noHandle;
    return {};
}

} // namespace

std::optional<FileHandle> openForReading(const std::filesystem::path& path, FileKind& kind,
                                         std::error_code& error, std::uint64_t* size) {
    // Non-blocking, so that a FIFO without a writer cannot hold the open up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0) {
        error = lastError();
        // A socket cannot be opened at all; say what it is rather than why.
        if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            kind = S_ISDIR(status.st_mode) ? FileKind::folder : FileKind::other;
            error.clear();
        }
        return std::nullopt;
    }
    if (::fstat(fd, &status) != 0) {
        error = lastError();
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        kind = S_ISDIR(status.st_mode) ? FileKind::folder : FileKind::other;
        ::close(fd);
        return std::nullopt;
    }
    kind = FileKind::regular;
    if (size)
        *size = static_cast<std::uint64_t>(status.st_size);
    return fd;
}

std::size_t readSome(FileHandle file, unsigned char* buffer, std::size_t size,
                     std::error_code& error) {
    const int fd = static_cast<int>(file);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EINTR)
            continue;
        // Opened without waiting (see openForReading); the few file systems that heed that
        // for a regular file are now allowed to wait.
        if (errno == EAGAIN) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0 && (flags & O_NONBLOCK) &&
                ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
                continue;
            errno = EAGAIN;
        }
        error = lastError();
        return 0;
    }
}

void closeQuietly(FileHandle file) {
    ::close(static_cast<int>(file));
}

bool mayFollowLink(const std::filesystem::path& link) {
    struct stat folder {};
    struct stat linkStatus {};
    if (::stat(folderOf(link).c_str(), &folder) != 0 || ::lstat(link.c_str(), &linkStatus) != 0)
        return true; // nothing to follow; the caller reports what it finds
    const bool ours = linkStatus.st_uid == ::geteuid();
    if (!ours && linkStatus.st_uid != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || ours || linkStatus.st_uid == folder.st_uid;
}

std::optional<Replacement> beginReplacement(const std::filesystem::path& target, FileKind& existing,
                                            std::error_code& error, FileHandle folderHandle) {
    Replacement replacement;
    existing = FileKind::regular;
    // The folder's descriptor serves only for a plain name in it.
    const std::filesystem::path name = target.filename();
    const int dir = folderHandle != noHandle && !name.empty() && name != "." && name != ".."
                        ? static_cast<int>(folderHandle)
                        : AT_FDCWD;
    struct stat status {};
    if (::fstatat(dir, dir == AT_FDCWD ? target.c_str() : name.c_str(), &status,
                  AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode)) {
            existing = S_ISLNK(status.st_mode)   ? FileKind::link
                       : S_ISDIR(status.st_mode) ? FileKind::folder
                                                 : FileKind::other;
            return std::nullopt;
        }
        if (const std::error_code refused = mayWrite(target, status.st_uid)) {
            error = refused;
            return std::nullopt;
        }
        replacement.targetExisted = true;
        replacement.otherNames = status.st_nlink > 1 ? status.st_nlink - 1 : 0;
        // The content is new, so no special bit of the old file is handed on.
        replacement.mode = status.st_mode & 0777;
        replacement.owner = status.st_uid;
        replacement.group = status.st_gid;
    }
    // Never more open than the final mode: a new file gets the default (0666 less the umask)
    // at once; a replacement starts at most owner-only and gets the old bits once complete.
    const mode_t createMode = replacement.targetExisted ? (replacement.mode & 0600) : 0666;
    const std::filesystem::path folder = folderOf(target);
#if TINTMILL_ANONYMOUS_FILES
    // An anonymous file that could never be given a name is no use: write a named one.
    if (AnonymousLink::canName()) {
        const int anonymous =
            dir == AT_FDCWD ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode)
                            : ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        if (anonymous >= 0) {
            replacement.handle = anonymous;
            replacement.folder = dir == AT_FDCWD ? noHandle : dir;
            return replacement;
        }
        // File systems without anonymous files say so in one of these ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = whyNoNewFile(errno, target);
            return std::nullopt;
        }
    }
#endif
    // Named files can outlive a run killed outright: clear those of dead runs away.
    removeDebrisOfDeadRuns(folder);
    // A clash with an existing name is astronomically unlikely, but cheap to retry.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::filesystem::path temp = namedTempPath(folder);
        const int fd = createNamedTemporaryFile(temp, createMode);
        if (fd >= 0) {
            replacement.handle = fd;
            replacement.tempPath = temp;
            return replacement;
        }
        if (errno != EEXIST)
            break;
    }
    error = whyNoNewFile(errno, target);
    return std::nullopt;
}

std::error_code writeAll(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(file), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code prepareReplacement(Replacement& replacement, const std::filesystem::path& target) {
    if (!replacement.targetExisted)
        return {};
    const int fd = static_cast<int>(replacement.handle);
    // Keep the owner and group where we may set them; a refusal is no failure.
    struct stat ours {};
    if (::fstat(fd, &ours) == 0 &&
        (ours.st_uid != replacement.owner || ours.st_gid != replacement.group))
        (void)::fchown(fd, replacement.owner, replacement.group);
    const mode_t mode = handOnAttributes(target.c_str(), fd, replacement.mode);
    if (::fchmod(fd, mode) != 0)
        return lastError();
    return {};
}

std::error_code syncFile(FileHandle file) {
    if (::fsync(static_cast<int>(file)) != 0)
        return lastError();
    return {};
}

FileHandle openWitness(const std::filesystem::path& folder) {
#ifdef __linux__
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? noHandle : fd;
#else
    (void)folder;
    return noHandle;
#endif
}

void syncFiles(std::span<const FileHandle> files, std::span<const FileHandle> witnesses,
               std::span<const std::size_t> witnessOf, std::span<std::error_code> errors) {
#ifdef __linux__
    // One syncfs for each file system writes back everything dirty on it, these files
    // included, and commits its journal: one disk flush instead of one for each file. It is
    // given the first witness opened on each, as it reports the write-back errors seen since
    // that was opened (Linux 5.8 and later): before any of the files, which it covers too.
    std::vector<std::pair<dev_t, std::size_t>> systems; // device, first witness on it
    std::vector<std::size_t> systemOf(witnesses.size(), SIZE_MAX);
    for (std::size_t w = 0; w < witnesses.size(); ++w) {
        struct stat status {};
        if (witnesses[w] == noHandle || ::fstat(static_cast<int>(witnesses[w]), &status) != 0)
            continue;
        auto found =
            std::ranges::find(systems, status.st_dev, &std::pair<dev_t, std::size_t>::first);
        if (found == systems.end())
            found = systems.insert(systems.end(), {status.st_dev, w});
        systemOf[w] = static_cast<std::size_t>(found - systems.begin());
    }
    // The outcome of each file system's sync; none where there is no syncfs to be had.
    std::vector<std::optional<std::error_code>> synced(systems.size());
    for (std::size_t s = 0; s < systems.size(); ++s) {
        if (::syncfs(static_cast<int>(witnesses[systems[s].second])) == 0)
            synced[s] = std::error_code{};
        else if (errno != ENOSYS) // a sandbox without syncfs still has fsync
            synced[s] = lastError();
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t w = witnessOf[i];
        const std::size_t system = w < witnesses.size() ? systemOf[w] : SIZE_MAX;
        errors[i] = system != SIZE_MAX && synced[system] ? *synced[system] : syncFile(files[i]);
    }
#else
    (void)witnesses;
    (void)witnessOf;
    for (std::size_t i = 0; i < files.size(); ++i)
        errors[i] = syncFile(files[i]);
#endif
}

std::error_code placeReplacement(Replacement& replacement, const std::filesystem::path& target) {
#if TINTMILL_ANONYMOUS_FILES
    return placeAndClose(replacement, target, AnonymousLink::namesDirectly());
#else
    return placeAndClose(replacement, target, false);
#endif
}

void placeReplacements(std::span<Placement> placements) {
#if TINTMILL_ANONYMOUS_FILES
    // Asked once for all: they are put in place in the same moment.
    const bool direct = AnonymousLink::namesDirectly();
    // Anonymous files whose targets exist are renamed together; the others are named at once.
    std::vector<Placement*> existing;
    for (Placement& placement : placements) {
        const Replacement& replacement = *placement.replacement;
        if (replacement.tempPath.empty() && replacement.targetExisted)
            existing.push_back(&placement);
        else
            placement.error = placeAndClose(*placement.replacement, *placement.target, direct);
    }
    // A few hundred at a time, so that a signal held off meanwhile waits no more than a moment.
    constexpr std::size_t renamesAtOnce = 256;
    std::vector<Renaming> renamings;
    for (std::size_t first = 0; first < existing.size(); first += renamesAtOnce) {
        const std::size_t end = std::min(existing.size(), first + renamesAtOnce);
        renamings.clear();
        for (std::size_t i = first; i < end; ++i) {
            const Placement& placement = *existing[i];
            auto [dir, name] = whereToName(*placement.replacement, *placement.target);
            const std::filesystem::path folder =
                dir == AT_FDCWD ? folderOf(*placement.target) : std::filesystem::path();
            renamings.push_back(
                {.link = AnonymousLink(static_cast<int>(placement.replacement->handle), direct),
                 .dir = dir,
                 .temp = randomTempPath(folder).string(),
                 .target = std::move(name)});
        }
        linkAndRenameToTheEnd(renamings);
        for (std::size_t i = first; i < end; ++i) {
            Placement& placement = *existing[i];
            const int result = renamings[i - first].result;
            if (result == EEXIST) // the temporary name was taken: once more, with other names
                placement.error = placeAndClose(*placement.replacement, *placement.target, direct);
            else if (result != 0)
                placement.error = whyNotReplaced(result, *placement.target);
            else {
                ::close(static_cast<int>(placement.replacement->handle));
                placement.replacement->handle = noHandle;
            }
        }
    }
#else
    for (Placement& placement : placements)
        placement.error = placeReplacement(*placement.replacement, *placement.target);
#endif
}

std::size_t openFilesLimit(std::size_t wanted) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 256; // what every system allows
    // The soft limit is the process's own to raise up to the hard one.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        struct rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::size_t>(limit.rlim_cur);
}

bool mayWaitForPlacement(const Replacement& replacement) {
    // A named file is removed on the signals that can be caught, but only a few at once
    // (the signal handler's storage is fixed), and SIGKILL leaves it until a later run.
    return replacement.tempPath.empty();
}

void abandonReplacement(Replacement& replacement) {
    if (replacement.handle != noHandle)
        ::close(static_cast<int>(replacement.handle));
    replacement.handle = noHandle;
    if (!replacement.tempPath.empty()) {
        const HeldSignals held;
        ::unlink(replacement.tempPath.c_str());
        forgetTemporaryFile(replacement.tempPath);
    }
    replacement.tempPath.clear();
}

std::error_code syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    std::error_code error;
    if (::fsync(fd) != 0)
        error = lastError();
    ::close(fd);
    return error;
}

std::uint64_t processId() {
    return static_cast<std::uint64_t>(::getpid());
}

} // namespace tintmill::os

namespace tintmill {

MissingStreams fillMissingStandardStreams() {
    bool missing[3] = {};
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        missing[fd] = true;
        // A new descriptor is the lowest free one: this, as those below it are open by now.
        // Without a null device (a bare chroot) the root folder holds the place, as nothing
        // can be written to it either.
        if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0)
            (void)::open("/", O_RDONLY | O_DIRECTORY);
    }
    return {.input = missing[0], .output = missing[1], .error = missing[2]};
}

} // namespace tintmill

// Replacing a file safely: beginning the new file, naming it or linking and renaming it into
// place (many at once by one helper child), and abandoning it.
#include "os/os_file.h"
#include "os/posix/posix.h"

#include "tintmill/text_paths.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Anonymous files where the system has them; TINTMILL_NAMED_TEMP_FILES builds the fallback
// that file systems without them get, so that the tests can run it too.
#if defined(O_TMPFILE) && !defined(TINTMILL_NAMED_TEMP_FILES)
#define TINTMILL_ANONYMOUS_FILES 1
#else
#define TINTMILL_ANONYMOUS_FILES 0
#endif

namespace tintmill::os {

using posix::createNamedTemporaryFile;
using posix::forgetTemporaryFile;
using posix::HeldSignals;
using posix::lastError;
using posix::mayWrite;
using posix::namedTempPath;
using posix::removeDebrisOfDeadRuns;
using posix::whyNoNewFile;
using posix::whyNotCreated;
using posix::whyNotReplaced;

namespace {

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

bool mayWaitForPlacement(const Replacement& replacement) {
    // A named file is removed on the signals that can be caught, but SIGKILL leaves it
    // until a later run; and the signal handler's storage holds only a few at once.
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

} // namespace tintmill::os

// Named temporary files, for file systems without anonymous ones: their names, the debris that
// runs killed outright left of them, and creating them.
#include "os/os_file.h"
#include "os/posix/posix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tintmill::os {

namespace posix {

namespace {

// Whether `name` is one that namedTempPath() or randomTempPath() makes.
bool isTemporaryName(std::string_view name) {
    constexpr std::string_view prefix = ".tintmill-";
    constexpr std::string_view suffix = ".tmp";
    return name.size() == prefix.size() + 16 + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix);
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

} // namespace

std::filesystem::path namedTempPath(const std::filesystem::path& folder) {
    std::random_device entropy;
    char name[40];
    std::snprintf(name, sizeof name, ".tintmill-%08x%08x.tmp", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(entropy()));
    return folder / name;
}

void removeDebrisOfDeadRuns(const std::filesystem::path& folder) {
    static std::set<std::string> cleaned; // once per folder is enough
    static std::mutex cleanedMutex;
    {
        const std::lock_guard lock(cleanedMutex);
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

} // namespace posix

std::uint64_t processId() {
    return static_cast<std::uint64_t>(::getpid());
}

} // namespace tintmill::os

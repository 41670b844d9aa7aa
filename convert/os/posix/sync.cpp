// Making files and folders durable, many files with one sync of their file system, and the
// number of files a batch may hold open until then.
#include "os/os_file.h"
#include "os/posix/posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tintmill::os {

using posix::lastError;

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

} // namespace tintmill::os

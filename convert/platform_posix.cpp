/*
 * Implements the platform calls with POSIX file descriptors, reporting failures as errno in the
 * generic category. A destination is made by createExclusive, filled with writeAll, finished by
 * syncAndClose or dropped by closeQuietly, then moved over its target by replaceFile.
 */
#include "convert/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tintmill::platform {

namespace {
std::error_code lastError() {
    return {errno, std::generic_category()};
}
} // namespace

std::FILE* openForReading(const std::filesystem::path& path, std::error_code& error) {
    // The "e" flag asks for close-on-exec, so a started program does not inherit the stream.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file)
        error = lastError();
    return file;
}

std::optional<FileHandle> createExclusive(const std::filesystem::path& path,
                                          std::optional<std::filesystem::perms> permissions,
                                          std::error_code& error) {
    // O_EXCL refuses any existing name and O_NOFOLLOW a symbolic link in its place; the 0666 mode
    // is still cut down by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = lastError();
        return std::nullopt;
    }
    // fchmod sets the kept bits exactly, free of the umask; if it fails, the new file is closed
    // and unlinked so nothing is left behind.
    if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions) & 07777) != 0) {
        error = lastError();
        ::close(fd);
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return fd;
}

std::error_code writeAll(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(file), data, size);
        if (written < 0) {
            // A write interrupted by a signal is retried, and a short write just advances past the
            // bytes it took.
            if (errno == EINTR)
                continue;
            return lastError();
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code syncAndClose(FileHandle file) {
    std::error_code error;
    if (::fsync(static_cast<int>(file)) != 0)
        error = lastError();
    // A close error is reported only when fsync succeeded, so the first failure is the one
    // returned.
    if (::close(static_cast<int>(file)) != 0 && !error)
        error = lastError();
    return error;
}

void closeQuietly(FileHandle file) {
    ::close(static_cast<int>(file));
}

std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return lastError();
    // The rename itself lives in the folder; sync it so the new name survives a power cut.
    // A folder that cannot be opened or synced does not undo a completed rename.
    std::filesystem::path folder = to.parent_path();
    if (folder.empty())
        folder = ".";
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace tintmill::platform

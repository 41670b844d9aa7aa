// Reading a source: opening it without ever waiting on it, reading and closing it, whether a
// link may be followed; and the standard streams a program may have been started without.
#include "os/os_file.h"
#include "os/posix/posix.h"

#include "tintmill/standard_streams.h"
#include "tintmill/text_paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tintmill::os {

using posix::lastError;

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

void rewindFile(FileHandle file, std::error_code& error) {
    if (::lseek(static_cast<int>(file), 0, SEEK_SET) != 0)
        error = lastError();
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

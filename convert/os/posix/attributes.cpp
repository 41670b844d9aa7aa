// What a replaced file hands on to the new one (flags, access control list, user attributes),
// and the words for why a file cannot be created or replaced.
#include "os/os_file.h"
#include "os/posix/posix.h"

#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tintmill::os {

using posix::lastError;

namespace {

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

} // namespace

namespace posix {

std::error_code whyNotCreated(int code, const std::filesystem::path& target) {
    const std::filesystem::path folder = folderOf(target);
    if (code == ENOENT && ::access(folder.c_str(), F_OK) != 0 && errno == ENOENT)
        return makeRefusal(Refusal::folderMissing);
    if ((code == EACCES || code == EPERM) &&
        ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES)
        return makeRefusal(Refusal::folderNotWritable);
    return {code, std::generic_category()};
}

std::error_code whyNoNewFile(int code, const std::filesystem::path& target) {
    const std::error_code error = whyNotCreated(code, target);
    if ((code != ENOENT && code != EACCES && code != EPERM) ||
        error != std::error_code(code, std::generic_category()))
        return error;
    if (::faccessat(AT_FDCWD, folderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return makeRefusal(Refusal::folderTakesNoFiles);
    return errno == EACCES ? makeRefusal(Refusal::folderNotWritable) : error;
}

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

} // namespace posix

namespace {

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

} // namespace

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

} // namespace tintmill::os

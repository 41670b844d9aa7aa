// Cutting the power of an ext4 file system, for the power cut test: what its journal has
// not committed is lost, exactly as when the machine loses power, and nothing more reaches
// its disk. The file system then fails every call until it is mounted again.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tintmill::test {

// EXT4_IOC_SHUTDOWN and EXT4_GOING_FLAGS_NOLOGFLUSH, which the C library's headers do not
// name; the kernel's values.
inline constexpr unsigned long shutdownRequest = _IOR('X', 125, std::uint32_t);
inline constexpr std::uint32_t withoutLogFlush = 0x2;

// Cuts the power of the file system mounted at `mountPoint`; false, with errno, if it
// cannot. Only system calls, so that a vfork child may call it.
inline bool cutPower(const char* mountPoint) {
    const int fd = ::open(mountPoint, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::uint32_t flags = withoutLogFlush;
    const bool cut = ::ioctl(fd, shutdownRequest, &flags) == 0;
    ::close(fd);
    return cut;
}

} // namespace tintmill::test

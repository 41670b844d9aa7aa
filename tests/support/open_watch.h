// Tells whether anything opened a file or folder, through the kernel's own notices (Linux):
// looking a file up is no open, while opening it, even without waiting on it, is.
#pragma once

#include <filesystem>
#include <stdexcept>

#include <sys/inotify.h>
#include <unistd.h>

namespace tintmill::test {

class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd < 0 || ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS) < 0)
            throw std::runtime_error("test could not watch " + path.string());
    }
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Whether the path was opened or read since the watch began.
    bool opened() const {
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
};

} // namespace tintmill::test

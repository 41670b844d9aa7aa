// A file system whose one file never gives its content, as a network share does once its
// server stops answering: a read of it waits until the reader is interrupted (by a signal),
// which FUSE file systems then answer as they do. Linux only; mounting it needs root.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tintmill::test {

class StalledFileSystem {
public:
    // Why it cannot be mounted here (not root, no FUSE), or empty where it can.
    static std::string whyNot();

    // Mounted on the empty folder `mountPoint`, holding only `fileName`, `size` bytes long.
    // Throws std::runtime_error when it cannot be mounted.
    StalledFileSystem(std::filesystem::path mountPoint, std::string fileName, std::uint64_t size);
    // Unmounts it; a read still waiting then fails.
    ~StalledFileSystem();
    StalledFileSystem(const StalledFileSystem&) = delete;
    StalledFileSystem& operator=(const StalledFileSystem&) = delete;

    // How many reads of the file have begun so far.
    std::size_t reads();
    // Waits until `count` reads of the file have begun, at most `timeout`; whether they have.
    bool waitForReads(std::size_t count, std::chrono::milliseconds timeout);

private:
    void serve();
    void reply(std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0);

    std::filesystem::path m_mountPoint;
    std::string m_fileName;
    std::uint64_t m_size;
    int m_device = -1;
    int m_stop[2] = {-1, -1}; // a pipe: written to end serve()
    std::thread m_server;
    std::mutex m_mutex;
    std::condition_variable m_readBegun;
    std::vector<std::uint64_t> m_waitingReads; // the requests of reads not answered
    std::size_t m_reads = 0;
};

} // namespace tintmill::test

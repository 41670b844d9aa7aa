// Work on many sources at once, on every processor the machine has.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

namespace tintmill::cli {

// Calls `work` once for each index below `count`, from up to `threads` threads, the calling
// one included, and returns once every call has. The first exception of the lowest index is
// thrown again once all threads have stopped; indices not yet begun are then skipped.
void forEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work);

// How many threads are worth starting for `count` pieces of work on this machine.
unsigned threadsFor(std::size_t count);

// One piece of work at a time on a thread of its own.
class Background {
public:
    Background() = default;
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Starts `work`; call only when no other work is under way.
    void start(std::function<void()> work);
    // Waits for the work under way, if any, to end, and throws what it threw. Whether it was
    // still running when asked.
    bool wait();

private:
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    std::exception_ptr m_failure;
};

} // namespace tintmill::cli

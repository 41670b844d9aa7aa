/*
 * Runs independent pieces of work on several threads. forEachIndex hands out indices from one
 * shared atomic counter, threadsFor decides how many threads pay off, and Background runs one task
 * at a time beside the caller. When the system refuses a new thread, forEachIndex and Background
 * go on without it, and an exception is carried back to the caller to be thrown again.
 */
#include "cli/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tintmill::cli {

void forEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::size_t failedIndex = count;
    const auto worker = [&] {
        // next++ is atomic, so each index goes to exactly one thread, and every worker leaves the
        // loop once the counter passes count.
        for (std::size_t i; (i = next++) < count;) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                // Several threads may fail at once. Keeping the lowest index makes the reported
                // error the same whichever thread failed first, and every lower index had already
                // been handed out.
                if (i < failedIndex) {
                    failedIndex = i;
                    failure = std::current_exception();
                }
                // Stops the handing out of indices: calls already under way finish, and no new
                // ones begin.
                next = count;
            }
        }
    };
    std::vector<std::thread> others;
    try {
        // The caller counts as thread 0, so at most threads - 1 others start, and never more than
        // there are indices.
        for (unsigned t = 1; t < threads && t < count; ++t)
            others.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: those started, and this one, do the work.
    }
    worker();
    for (std::thread& thread : others)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

unsigned threadsFor(std::size_t count) {
    // A thread costs about as much as converting a few small palettes.
    constexpr std::size_t leastPerThread = 16;
    constexpr unsigned mostThreads = 8;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    // For 100 pieces on 12 processors, 100 / 16 = 6 lies within 1 to min(12, 8) = 8, so 6 threads;
    // fewer than 32 pieces give 1.
    return static_cast<unsigned>(
        std::clamp<std::size_t>(count / leastPerThread, 1, std::min(processors, mostThreads)));
}

Background::~Background() {
    if (m_thread.joinable())
        m_thread.join();
}

void Background::start(std::function<void()> work) {
    m_ended = false;
    m_failure = nullptr;
    const auto run = [this](const std::function<void()>& what) {
        try {
            what();
        } catch (...) {
            m_failure = std::current_exception();
        }
        m_ended = true;
    };
    try {
        m_thread = std::thread(run, std::move(work));
    } catch (const std::system_error&) {
        run(work); // no thread to be had: the work is done at once instead
    }
}

bool Background::wait() {
    if (!m_thread.joinable())
        return false;
    // Read before joining, since after the join the work has always ended.
    const bool wasRunning = !m_ended;
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return wasRunning;
}

} // namespace tintmill::cli

// Work on many sources at once, on every processor the machine has.
#pragma once

#include <cstddef>
#include <functional>

namespace tintmill::cli {

// Calls `work` once for each index below `count`, from up to `threads` threads, the calling
// one included, and returns once every call has. Signals that end a program wait until then,
// so that none ends it halfway through a call. The first exception of the lowest index is
// thrown again once all threads have stopped; indices not yet begun are then skipped.
void forEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work);

// How many threads are worth starting for `count` pieces of work on this machine.
unsigned threadsFor(std::size_t count);

// Runs `work` with the signals that end a program held off, in this thread and in those it
// starts; one that arrives meanwhile takes effect once `work` has returned.
void withSignalsHeld(const std::function<void()>& work);

} // namespace tintmill::cli

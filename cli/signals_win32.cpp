#include "cli/parallel_work.h"

namespace tintmill::cli {

// Windows tells a console program of Ctrl+C on a thread of its own, and the files a batch
// writes are marked for deletion until they are in place: there is nothing to hold off.
void withSignalsHeld(const std::function<void()>& work) {
    work();
}

} // namespace tintmill::cli

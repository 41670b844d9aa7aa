/*
 * Holds off every blockable signal on the calling thread while work runs, and restores the former
 * mask whether work returns or throws.
 */
#include "cli/parallel_work.h"

#include <csignal>
#include <pthread.h>

namespace tintmill::cli {

void withSignalsHeld(const std::function<void()>& work) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
        work();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace tintmill::cli

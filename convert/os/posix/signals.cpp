// The handler of the signals that end the program, HeldSignals, which defers them over a step
// that puts files in place, and the registry of named temporary files that the handler removes.
#include "os/posix/posix.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace tintmill::os::posix {

namespace {

// Signals that end a program (SIGINT, SIGTERM, SIGHUP) may come at any moment, to any thread.
// Most of the time they keep their default action: the system ends every thread at once, even
// one that waits on a stalled network file system, and a file without a name goes with the
// program. Two things must not be cut short that way: a step that puts files in place, whose
// temporary name would be left behind, and a named temporary file, which must be removed
// first. Blocking the signals in the thread that runs a step is not enough, as the system then
// gives them to another thread; so while either exists, a handler of ours catches them. It
// removes the named files and ends the program as the signal would have; during a step, it
// leaves that to the step's end instead. A program that handles these signals itself keeps
// its own handlers. Other signals are held off only in the thread that runs a step (and in a
// helper it starts): elsewhere they act as a power cut would, and the next run in the folder
// clears what they left.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Temporary files of ours that have a name. Fixed storage, as a signal handler may not
// allocate; it reads `live` before `path`, which is written first. A named file is put in
// place as soon as it is written, so each thread has at most one at a time.
struct NamedTemporaryFile {
    std::atomic<bool> live{false};
    char path[PATH_MAX] = {};
};
NamedTemporaryFile namedTemporaryFiles[64];

std::atomic<int> stepsUnderWay{0};
// The signal that ends the program, once one is caught; never taken back, as nothing stops
// the ending. A step that starts after it must not make files that the ending would miss.
std::atomic<int> endingSignal{0};

// Removes the named temporary files and sends `signal` again with its default action, which
// ends the program once a thread does not block it.
void removeNamedFilesAndEndBy(int signal) {
    for (const auto& file : namedTemporaryFiles) {
        if (file.live.load(std::memory_order_acquire))
            ::unlink(file.path);
    }
    ::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
}

// The ending signal is set before the steps are counted, and a step counts itself before it
// looks at the signal, at its start and at its end: whichever comes last sees the other, so
// no signal is lost and no step makes a file once the named files are being removed.
extern "C" void onEndingSignal(int signal) {
    int none = 0;
    endingSignal.compare_exchange_strong(none, signal);
    if (stepsUnderWay.load() == 0)
        removeNamedFilesAndEndBy(endingSignal.load());
}

// A step's end: the last step to end after a signal was caught ends the program.
void leaveStep() {
    if (--stepsUnderWay == 0) {
        if (const int signal = endingSignal.load())
            removeNamedFilesAndEndBy(signal);
    }
}

std::mutex catchingMutex; // over the two below; never taken by the handler
int reasonsToCatch = 0;   // steps under way and named temporary files
bool caught[std::size(endingSignals)] = {};

// `more`: one more reason to catch the ending signals; otherwise one fewer. The handler is
// installed with the first and taken away with the last.
void catchEndingSignals(bool more) {
    const std::lock_guard lock(catchingMutex);
    if (more ? reasonsToCatch++ > 0 : --reasonsToCatch > 0)
        return;
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        struct sigaction current {};
        if (::sigaction(endingSignals[i], nullptr, &current) != 0)
            continue;
        const bool isOurs =
            !(current.sa_flags & SA_SIGINFO) && current.sa_handler == onEndingSignal;
        if (more && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
            struct sigaction ours {};
            ours.sa_handler = onEndingSignal;
            ours.sa_flags = SA_RESTART;
            sigfillset(&ours.sa_mask);
            caught[i] = ::sigaction(endingSignals[i], &ours, nullptr) == 0;
        } else if (!more && caught[i]) {
            if (isOurs)
                ::signal(endingSignals[i], SIG_DFL);
            caught[i] = false;
        }
    }
}

// Several threads may write named files at once; the signal handler takes no lock.
std::mutex namedFilesMutex;

} // namespace

HeldSignals::HeldSignals() {
    // In this thread every signal waits, so that the step is never cut short here, and a
    // helper process it starts inherits that and finishes whatever is sent to the group.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    catchEndingSignals(true);
    ++stepsUnderWay;
    if (endingSignal.load() != 0) {
        // The program is ending: this step must not begin. Once the signal takes effect
        // (here, if no other thread can take it), every thread ends.
        leaveStep();
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : endingSignals)
            sigaddset(&ending, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
        for (;;)
            ::pause();
    }
}

HeldSignals::~HeldSignals() {
    leaveStep();
    catchEndingSignals(false);
    // A signal sent meanwhile to a thread that cannot take it (one held up in a stalled
    // read, say) is taken here, with its default action again.
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

bool registerTemporaryFile(const std::filesystem::path& path) {
    const std::lock_guard lock(namedFilesMutex);
    const std::string& text = path.native();
    for (auto& file : namedTemporaryFiles) {
        if (!file.live.load() && text.size() < sizeof file.path) {
            std::memcpy(file.path, text.c_str(), text.size() + 1);
            file.live.store(true, std::memory_order_release);
            catchEndingSignals(true);
            return true;
        }
    }
    return false;
}

void forgetTemporaryFile(const std::filesystem::path& path) {
    const std::lock_guard lock(namedFilesMutex);
    for (auto& file : namedTemporaryFiles) {
        if (file.live.load() && path.native() == file.path) {
            file.live.store(false);
            catchEndingSignals(false);
        }
    }
}

} // namespace tintmill::os::posix

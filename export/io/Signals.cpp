#include "export/io/Signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "export/io/AtomicFile.h"

namespace Norv::Pevo::Export {
namespace {

// Ctrl-C, kill, and the terminal going away.
constexpr std::array<int, 3> s_arrSignals = {SIGINT, SIGTERM, SIGHUP};

// The signal that asked the work to stop, or 0. Written by the handler, read by the workers.
std::atomic<int> g_iStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Temporary files being created and entered in the table now (HoldSignals), and the signal
// that ends the process once the clean-up has begun (0 before). The clean-up runs when no
// creation is in flight: in the handler when there is none, else on the thread whose creation
// ends last. No creation starts once it has begun.
std::atomic<int> g_nCreating{0};
std::atomic<int> g_iEndingSignal{0};

// Removes the temporary files and ends the process as `iSignal` would have. Async-signal-safe:
// unlink, sigaction, sigprocmask and raise only.
void CleanUpAndEnd(int iSignal) {
    RemoveOpenTemporaryFiles();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(iSignal, &action, nullptr);
    ::raise(iSignal);
    // Held back on this thread (in a handler, or while creating): let it through.
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, iSignal);
    ::pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
}

extern "C" void RemoveTemporariesAndReraise(int iSignal) {
    const int iSavedErrno = errno;
    int iNone = 0;
    g_iEndingSignal.compare_exchange_strong(iNone, iSignal);
    // With a creation in flight, the thread that ends it cleans up (~HoldSignals).
    if (g_nCreating.load() == 0) CleanUpAndEnd(g_iEndingSignal.load());
    errno = iSavedErrno;
}

extern "C" void OnStopSignal(int iSignal) {
    // The first signal stops the work cleanly; a second one ends the process at once.
    if (g_iStopSignal.exchange(iSignal) != 0) RemoveTemporariesAndReraise(iSignal);
}

}  // namespace

void InstallTemporaryFileCleanup() {
    struct sigaction action {};
    action.sa_handler = &RemoveTemporariesAndReraise;
    sigemptyset(&action.sa_mask);
    for (const int iSignal : s_arrSignals) sigaddset(&action.sa_mask, iSignal);
    action.sa_flags = SA_RESETHAND;
    for (const int iSignal : s_arrSignals) {
        struct sigaction previous {};
        ::sigaction(iSignal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue;  // a signal ignored by whoever started us stays so
        ::sigaction(iSignal, &action, nullptr);
    }
}

HoldSignals::HoldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int iSignal : s_arrSignals) sigaddset(&held, iSignal);
    ::pthread_sigmask(SIG_BLOCK, &held, &m_previous);
    ++g_nCreating;
    if (g_iEndingSignal.load() != 0) {
        // The process is ending: create nothing more, and clean up if no one else will.
        if (--g_nCreating == 0) CleanUpAndEnd(g_iEndingSignal.load());
        for (;;) ::pause();
    }
}

HoldSignals::~HoldSignals() {
    if (--g_nCreating == 0 && g_iEndingSignal.load() != 0) CleanUpAndEnd(g_iEndingSignal.load());
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

int StopSignal() noexcept {
    return g_iStopSignal.load();
}

StopOnSignals::StopOnSignals() {
    g_iStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < s_arrSignals.size(); ++i)
        ::sigaction(s_arrSignals[i], &action, &m_arrOld[i]);
}

StopOnSignals::~StopOnSignals() {
    for (std::size_t i = 0; i < s_arrSignals.size(); ++i)
        ::sigaction(s_arrSignals[i], &m_arrOld[i], nullptr);
}

}  // namespace Norv::Pevo::Export

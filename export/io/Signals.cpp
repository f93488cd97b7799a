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

// Temporary files being created and entered in the table now (HoldSignals), and whether the
// clean-up has begun: it waits for those in flight, and none starts after it.
std::atomic<int> g_nCreating{0};
std::atomic<bool> g_bEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
// How long the clean-up waits for a creation in flight at most: far longer than an open takes,
// short enough that a file system that hangs does not keep a dying process alive.
constexpr long s_CreationWaitSpins = 200'000'000;

// Async-signal-safe: atomics, unlink, sigaction and raise only.
extern "C" void RemoveTemporariesAndReraise(int iSignal) {
    const int iSavedErrno = errno;
    g_bEnding = true;
    for (long i = 0; i < s_CreationWaitSpins && g_nCreating.load() > 0; ++i) {
    }
    RemoveOpenTemporaryFiles();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(iSignal, &action, nullptr);
    errno = iSavedErrno;
    ::raise(iSignal);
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
    if (g_bEnding) {
        // A clean-up runs on another thread and ends the process: create nothing more.
        --g_nCreating;
        for (;;) ::pause();
    }
}

HoldSignals::~HoldSignals() {
    --g_nCreating;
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

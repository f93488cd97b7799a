// Signals: the one owner of the signals that end or stop the duzu2 command (SIGINT, SIGTERM,
// SIGHUP).
//
// By default (after InstallTemporaryFileCleanup, called once from main) such a signal removes
// every temporary file still open (AtomicFile, TemporaryFileGuard) and ends the process as the
// signal would have. While a StopOnSignals lives, the first one asks the running work to stop
// instead (StopSignal() says which came), and a second one ends the process as above. Signals
// that whoever started the process ignores stay ignored.
//
//   const StopOnSignals stop;
//   for (auto& job : jobs) { if (StopSignal() != 0) break; ... }
#pragma once

#include <array>
#include <csignal>

namespace Norv::Pevo::Export {

// Installs the clean-up of temporary files on SIGINT, SIGTERM and SIGHUP. Call once, early.
void InstallTemporaryFileCleanup();

// While it lives, a temporary file can be created and entered in the clean-up's table on the
// calling thread with no clean-up in between: those signals are held back on this thread
// (delivered when it goes), and a signal handled on another thread meanwhile leaves the
// clean-up, and the end of the process, to the last of these to go. Once the clean-up has
// begun, a new one never returns (the process is ending). Keep it short: an open and an entry
// in the table.
class HoldSignals {
public:
    HoldSignals();
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;
    ~HoldSignals();

private:
    sigset_t m_previous{};  // the thread's mask before
};

// The signal that asked the work to stop since the last StopOnSignals began, or 0.
// Async-signal-safe; any thread.
int StopSignal() noexcept;

// While it lives, the first stop signal is noted (StopSignal) instead of ending the process.
// One at a time; create and destroy it on the same thread.
class StopOnSignals {
public:
    StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
    ~StopOnSignals();

private:
    std::array<struct sigaction, 3> m_arrOld{};  // the handlers before, in signal order
};

}  // namespace Norv::Pevo::Export

// ExportWorkers: the threads that format and write one export's files while the walk reads the
// analysis on its own thread.
//
// The walk alone talks to the analysis (the module is not thread-safe within one analysis); it
// hands each piece of formatting and writing that no longer needs the analysis to Submit, which
// runs it on one of the workers. Tasks are numbered in the order submitted, the order in which
// an export on one thread would have done them, and a failure keeps that order: once a task
// fails, the tasks submitted after it are dropped unstarted (those running finish), those before
// it still run, and what is raised is the failure of the earliest task that failed, exactly as
// the single-threaded export would have raised it. Submit waits while many tasks are queued, so
// that memory stays bounded however fast the walk reads.
//
// Every member is called from the walk's thread except Failed, which a task may call too. The
// destructor drops what has not started and waits for what runs.
//
//   ExportWorkers workers(8);
//   workers.Submit([=] { WriteBlock(pFile, 3); });
//   workers.Wait();  // every task done; raises the first failure
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace Norv::Pevo::Export {

class ExportWorkers {
public:
    // Starts nThreads workers (at least one).
    explicit ExportWorkers(std::size_t nThreads);
    ExportWorkers(const ExportWorkers&) = delete;
    ExportWorkers& operator=(const ExportWorkers&) = delete;
    ~ExportWorkers();

    std::size_t Threads() const noexcept { return m_arrThreads.size(); }

    // Queues `task`, first waiting while the queue is full. Once a task has failed it queues
    // nothing: it waits for the tasks before the failed one and raises its failure.
    void Submit(std::function<void()> task);
    // Waits until `ready()` holds or a task has failed, re-checking whenever a task ends; for a
    // caller that must not run too far ahead of the tasks it queued.
    void WaitUntil(const std::function<bool()>& ready);
    // Waits for every task queued; raises the failure of the earliest that failed, if one did.
    // Called after a failure of the caller's own, it raises the tasks' failure (which came
    // first in the export's order) or returns, and the caller passes its own on.
    void Wait();
    // Whether a task has failed (its failure is raised by Wait).
    bool Failed() const;

private:
    struct Task {
        std::size_t iOrder;
        std::function<void()> run;
    };

    void Work();
    // Drops what has not started and joins the threads.
    void Stop() noexcept;

    static constexpr std::size_t s_None = std::numeric_limits<std::size_t>::max();

    mutable std::mutex m_mutex;
    std::condition_variable m_taskQueued;  // a task was queued, or the workers are to end
    std::condition_variable m_taskEnded;   // a task ended (or was dropped)
    std::deque<Task> m_queue;              // not yet started, in order
    std::size_t m_nMaxQueued;              // Submit waits beyond this
    std::size_t m_nRunning = 0;            // started and not yet ended
    std::size_t m_iNextOrder = 0;          // the number of the next task submitted
    std::size_t m_iFailedOrder = s_None;   // the earliest task that failed, or s_None
    std::exception_ptr m_pFailure;         // its failure
    bool m_bEnding = false;                // the destructor runs
    std::vector<std::thread> m_arrThreads;
};

}  // namespace Norv::Pevo::Export

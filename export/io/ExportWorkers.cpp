#include "export/io/ExportWorkers.h"

#include <algorithm>
#include <utility>

namespace Norv::Pevo::Export {
namespace {

// Tasks queued per worker before Submit waits: enough that no worker waits for the walk.
constexpr std::size_t s_QueuedPerThread = 2;

}  // namespace

ExportWorkers::ExportWorkers(std::size_t nThreads)
    : m_nMaxQueued(s_QueuedPerThread * std::max<std::size_t>(1, nThreads)) {
    m_arrThreads.reserve(std::max<std::size_t>(1, nThreads));
    try {
        for (std::size_t k = 0; k < std::max<std::size_t>(1, nThreads); ++k)
            m_arrThreads.emplace_back([this] { Work(); });
    } catch (...) {
        Stop();  // the threads started so far end before the failure goes on
        throw;
    }
}

ExportWorkers::~ExportWorkers() {
    Stop();
}

void ExportWorkers::Stop() noexcept {
    {
        const std::lock_guard lock(m_mutex);
        m_bEnding = true;
        m_queue.clear();  // what has not started is dropped (its files removed as unfinished)
    }
    m_taskQueued.notify_all();
    for (auto& thread : m_arrThreads) {
        if (thread.joinable()) thread.join();
    }
    m_arrThreads.clear();
}

void ExportWorkers::Submit(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_taskEnded.wait(lock,
                     [&] { return m_iFailedOrder != s_None || m_queue.size() < m_nMaxQueued; });
    if (m_iFailedOrder != s_None) {
        lock.unlock();
        Wait();  // raises the failure
        return;
    }
    m_queue.push_back({m_iNextOrder++, std::move(task)});
    lock.unlock();
    m_taskQueued.notify_one();
}

void ExportWorkers::WaitUntil(const std::function<bool()>& ready) {
    std::unique_lock lock(m_mutex);
    m_taskEnded.wait(lock, [&] { return m_iFailedOrder != s_None || ready(); });
}

void ExportWorkers::Wait() {
    std::unique_lock lock(m_mutex);
    m_taskEnded.wait(lock, [&] { return m_queue.empty() && m_nRunning == 0; });
    if (m_pFailure) std::rethrow_exception(m_pFailure);
}

bool ExportWorkers::Failed() const {
    const std::lock_guard lock(m_mutex);
    return m_iFailedOrder != s_None;
}

void ExportWorkers::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_taskQueued.wait(lock, [&] { return m_bEnding || !m_queue.empty(); });
        if (m_bEnding) return;
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        if (task.iOrder > m_iFailedOrder) {
            // After a failure in the export's order: never started. The task (and what it
            // holds: an unfinished file, the data) goes without the lock held.
            lock.unlock();
            task.run = nullptr;
            lock.lock();
            m_taskEnded.notify_all();
            continue;
        }
        ++m_nRunning;
        lock.unlock();
        std::exception_ptr pFailure;
        try {
            task.run();
        } catch (...) {
            pFailure = std::current_exception();
        }
        task.run = nullptr;
        lock.lock();
        --m_nRunning;
        if (pFailure && task.iOrder < m_iFailedOrder) {
            m_iFailedOrder = task.iOrder;
            m_pFailure = pFailure;
        }
        m_taskEnded.notify_all();
    }
}

}  // namespace Norv::Pevo::Export

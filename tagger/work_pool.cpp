/*
 * Runs work items on threads the pool starts as work arrives, up to a settable limit, or on the
 * owner's own thread when none exist. Submit and SubmitAll reset each item and queue a wrapper
 * that catches its exception and sets its done flag. Serve and RunOne take from the one
 * mutex-guarded queue and count each finish, which WaitBeyond, WaitIdle and Drain wait on through
 * m_cvDone. The destructor drops queued work and joins every thread.
 */
#include "work_pool.h"

#include <system_error>

void CWorkItem::Reset() noexcept {
    m_bDone.store(false, std::memory_order_relaxed);
    m_pError = nullptr;
}

void CWorkItem::Run(const std::function<void()>& fnWork) noexcept {
    Reset();
    try {
        fnWork();
    } catch (...) {
        m_pError = std::current_exception();
    }
    // The release store makes m_pError and the work's effects visible to a thread that sees true
    // through an acquire load.
    m_bDone.store(true, std::memory_order_release);
}

CWorkPool::~CWorkPool() {
    {
        const std::lock_guard lock(m_mutex);
        m_bStopping = true;
        // Queued work is dropped, not run: Serve returns on m_bStopping even with work left.
        m_queue.clear();
    }
    m_cvWork.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void CWorkPool::Submit(CWorkItem& item, std::function<void()> fnWork) {
    std::vector<std::pair<CWorkItem*, std::function<void()>>> work;
    work.emplace_back(&item, std::move(fnWork));
    SubmitAll(std::move(work));
}

void CWorkPool::SubmitAll(std::vector<std::pair<CWorkItem*, std::function<void()>>>&& work) {
    if (work.empty()) return;
    // Items are reset before they are queued, so an owner polling one never sees a done flag left
    // from its last use.
    for (auto& [pItem, fnWork] : work) pItem->Reset();
    {
        const std::lock_guard lock(m_mutex);
        for (auto& [pItem, fnWork] : work)
            m_queue.emplace_back(
                [pItem = pItem, fnWork = std::move(fnWork)] { pItem->Run(fnWork); });
        StartThreads();
    }
    if (work.size() == 1)
        m_cvWork.notify_one();
    else
        m_cvWork.notify_all();
    // An owner waiting for news may take this work itself.
    m_cvDone.notify_all();
}

void CWorkPool::StartThreads() {
    // Work that waits with no thread to take it gets one, as far as the pool may grow.
    std::size_t nTakers = m_nIdle + m_nStarting;
    while (nTakers < m_queue.size() && m_threads.size() < m_nMaxThreads) {
        try {
            m_threads.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            // No thread to be had: the work waits for one that is, or for the owner.
            return;
        }
        ++m_nStarting;
        ++nTakers;
    }
}

void CWorkPool::SetMaxThreads(std::size_t nMaxThreads) {
    const std::lock_guard lock(m_mutex);
    m_nMaxThreads = nMaxThreads;
}

std::uint64_t CWorkPool::FinishedCount() {
    const std::lock_guard lock(m_mutex);
    return m_nFinished;
}

bool CWorkPool::RunOne() {
    std::function<void()> fnWork;
    {
        const std::lock_guard lock(m_mutex);
        // Where threads serve, the owner is better kept free to hand out and take in work.
        if (m_queue.empty() || !m_threads.empty()) return false;
        fnWork = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_nRunning;
    }
    fnWork();
    Finished();
    return true;
}

void CWorkPool::WaitBeyond(std::uint64_t nSeen) {
    std::unique_lock lock(m_mutex);
    m_cvDone.wait(lock,
                  [&] { return m_nFinished != nSeen || (m_threads.empty() && !m_queue.empty()); });
}

void CWorkPool::WaitIdle() {
    while (RunOne()) {
    }
    std::unique_lock lock(m_mutex);
    m_cvDone.wait(lock, [&] { return m_queue.empty() && m_nRunning == 0; });
}

void CWorkPool::Drain() {
    std::unique_lock lock(m_mutex);
    m_queue.clear();
    // Running work cannot be stopped, so Drain waits until it finishes.
    m_cvDone.wait(lock, [&] { return m_nRunning == 0; });
}

void CWorkPool::Finished() {
    {
        const std::lock_guard lock(m_mutex);
        --m_nRunning;
        ++m_nFinished;
    }
    m_cvDone.notify_all();
}

void CWorkPool::Serve() {
    std::unique_lock lock(m_mutex);
    --m_nStarting;
    for (;;) {
        // Counted idle before it waits, so StartThreads treats this thread as a taker.
        ++m_nIdle;
        m_cvWork.wait(lock, [&] { return m_bStopping || !m_queue.empty(); });
        --m_nIdle;
        if (m_bStopping) return;
        std::function<void()> fnWork = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_nRunning;
        lock.unlock();
        fnWork();
        lock.lock();
        --m_nRunning;
        ++m_nFinished;
        m_cvDone.notify_all();
    }
}

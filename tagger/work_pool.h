// A few threads that take work in the order it was handed in, started only as work needs them.
// With no threads at all (or none to be had), the owner does everything itself, one piece at a
// time, in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One piece of work and what came of it. Its owner keeps it alive until it is done, or until the
// pool that holds it has been drained or destroyed.
class CWorkItem {
public:
    // Done is set last, once everything the work wrote may be read by the owner.
    bool Done() const noexcept { return m_bDone.load(std::memory_order_acquire); }
    // The exception that left the work; null when it ended normally (or has not run).
    const std::exception_ptr& Error() const noexcept { return m_pError; }
    // Runs the work on the calling thread, keeping what leaves it.
    void Run(const std::function<void()>& fnWork) noexcept;
    // Not done, from the moment it is to be handed out again: an owner that looks before the
    // work has begun must not take the last run's end for this one's. (Handing out does it.)
    void Reset() noexcept;

private:
    std::atomic<bool> m_bDone{false};
    std::exception_ptr m_pError;
};

class CWorkPool {
public:
    explicit CWorkPool(std::size_t nMaxThreads) : m_nMaxThreads(nMaxThreads) {}
    CWorkPool(const CWorkPool&) = delete;
    CWorkPool& operator=(const CWorkPool&) = delete;
    // Drops the work not yet begun and waits for the work in hand.
    ~CWorkPool();

    // Hands fnWork out; what comes of it is told in item.
    void Submit(CWorkItem& item, std::function<void()> fnWork);
    // Hands several pieces out at once: one lock and one wake-up for all of them.
    void SubmitAll(std::vector<std::pair<CWorkItem*, std::function<void()>>>&& work);
    // Lets the pool start up to nMaxThreads threads from now on (it never stops any early).
    void SetMaxThreads(std::size_t nMaxThreads);
    // How many pieces of work have finished so far.
    std::uint64_t FinishedCount();
    // Runs the oldest waiting piece of work on the calling thread where no thread serves;
    // false when none waits there.
    bool RunOne();
    // Blocks until more than nSeen pieces of work have finished, or work waits that RunOne
    // would run.
    void WaitBeyond(std::uint64_t nSeen);
    // Waits until every piece handed out so far has run (running the waiting ones itself where
    // no thread serves).
    void WaitIdle();
    // Drops the work not yet begun, then waits until no work is in hand.
    void Drain();

private:
    void Serve();
    void Finished();

    // Under the lock: starts threads for the work that waits with none to take it.
    void StartThreads();

    std::size_t m_nMaxThreads;
    std::mutex m_mutex;
    std::condition_variable m_cvWork;  // work waits, or the pool stops
    std::condition_variable m_cvDone;  // a piece of work has finished
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_nIdle = 0;
    std::size_t m_nStarting = 0;  // started, not yet looking for work
    std::size_t m_nRunning = 0;
    std::uint64_t m_nFinished = 0;
    bool m_bStopping = false;
};

// A few threads that take work in the order it was handed in, started only as work needs them.
// With no threads at all (or none to be had), the owner does everything itself, one piece at a
// time, in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CWorkPool {
public:
    explicit CWorkPool(std::size_t nMaxThreads) : m_nMaxThreads(nMaxThreads) {}
    CWorkPool(const CWorkPool&) = delete;
    CWorkPool& operator=(const CWorkPool&) = delete;
    // Drops the work not yet begun and waits for the work in hand.
    ~CWorkPool();

    // fnWork must not throw.
    void Submit(std::function<void()> fnWork);
    // How many pieces of work have finished so far.
    std::uint64_t FinishedCount();
    // Runs the oldest waiting piece of work on the calling thread where no thread serves;
    // false when none waits there.
    bool RunOne();
    // Blocks until more than nSeen pieces of work have finished, or work waits that RunOne
    // would run.
    void WaitBeyond(std::uint64_t nSeen);
    // Drops the work not yet begun, then waits until no work is in hand.
    void Drain();

private:
    void Serve();
    void Finished();

    const std::size_t m_nMaxThreads;
    std::mutex m_mutex;
    std::condition_variable m_cvWork;  // work waits, or the pool stops
    std::condition_variable m_cvDone;  // a piece of work has finished
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_nIdle = 0;
    std::size_t m_nRunning = 0;
    std::uint64_t m_nFinished = 0;
    bool m_bStopping = false;
};

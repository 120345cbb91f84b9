// The pool the run hands its tracks to: every piece runs, waiting and draining mean what they
// say, a failure travels in its own item, and the pool's end joins its threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../tagger/work_pool.h"

namespace {

using namespace std::chrono_literals;

// A gate that work waits at until the test opens it. Openers wait far longer than the owner
// needs to reach its next step, even on a slow and busy machine.
constexpr auto kOpenerDelay = 300ms;

// A gate that work waits at until the test opens it.
class CGate {
public:
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_bOpen; });
    }
    void Open() {
        {
            const std::lock_guard lock(m_mutex);
            m_bOpen = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};

TEST(WorkPool, EveryPieceRunsOnceWhateverTheNumberOfThreads) {
    for (const std::size_t nThreads : {0u, 1u, 4u, 32u}) {
        SCOPED_TRACE(nThreads);
        std::vector<CWorkItem> items(200);
        std::vector<std::atomic<int>> runs(items.size());
        CWorkPool pool(nThreads);
        for (std::size_t i = 0; i < items.size(); ++i)
            pool.Submit(items[i], [&runs, i] { ++runs[i]; });
        pool.WaitIdle();
        EXPECT_EQ(pool.FinishedCount(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_TRUE(items[i].Done());
            EXPECT_EQ(runs[i].load(), 1);
        }
    }
}

TEST(WorkPool, WithoutThreadsTheOwnerRunsEachPieceInOrder) {
    CWorkPool pool(0);
    std::vector<CWorkItem> items(3);
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 3; ++i)
        pool.Submit(items[static_cast<std::size_t>(i)], [&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(pool.RunOne());
    EXPECT_EQ(order, std::vector<int>{0});
    pool.WaitBeyond(0);  // returns at once: a piece has finished
    pool.WaitIdle();
    EXPECT_FALSE(pool.RunOne());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(WorkPool, AFailureTravelsInItsOwnItemAndTheRestRuns) {
    CWorkPool pool(2);
    CWorkItem failing;
    CWorkItem fine;
    pool.Submit(failing, [] { throw std::runtime_error("disk on fire"); });
    pool.Submit(fine, [] {});
    pool.WaitIdle();
    ASSERT_TRUE(failing.Done());
    ASSERT_TRUE(failing.Error());
    try {
        std::rethrow_exception(failing.Error());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk on fire");
    }
    EXPECT_TRUE(fine.Done());
    EXPECT_FALSE(fine.Error());
    // Run again on the owner's thread, the item tells only its latest run.
    failing.Run([] {});
    EXPECT_TRUE(failing.Done());
    EXPECT_FALSE(failing.Error());
}

TEST(WorkPool, AnItemHandedOutAgainIsNotDoneUntilItsNewRunIs) {
    CWorkPool pool(1);
    CWorkItem item;
    pool.Submit(item, [] {});
    pool.WaitIdle();
    ASSERT_TRUE(item.Done());
    CGate gate;
    pool.Submit(item, [&] { gate.Wait(); });
    // The thread may not have begun it yet: the last run's end is not this one's.
    EXPECT_FALSE(item.Done());
    gate.Open();
    pool.WaitIdle();
    EXPECT_TRUE(item.Done());
}

TEST(WorkPool, WaitBeyondWakesWhenAPieceFinishes) {
    CWorkPool pool(1);
    CGate gate;
    CWorkItem item;
    const std::uint64_t nSeen = pool.FinishedCount();
    pool.Submit(item, [&] { gate.Wait(); });
    std::thread opener([&] {
        std::this_thread::sleep_for(kOpenerDelay);
        gate.Open();
    });
    pool.WaitBeyond(nSeen);
    EXPECT_TRUE(item.Done());
    opener.join();
}

TEST(WorkPool, DrainDropsWhatHasNotBegunAndWaitsForWhatRuns) {
    CWorkPool pool(1);
    CGate started;
    CGate gate;
    CWorkItem running;
    std::vector<CWorkItem> waiting(5);
    std::atomic<bool> bFinished{false};
    pool.Submit(running, [&] {
        started.Open();
        gate.Wait();
        bFinished = true;
    });
    for (CWorkItem& item : waiting) pool.Submit(item, [] {});
    started.Wait();
    std::thread opener([&] {
        std::this_thread::sleep_for(kOpenerDelay);
        gate.Open();
    });
    pool.Drain();
    EXPECT_TRUE(bFinished);
    EXPECT_TRUE(running.Done());
    for (const CWorkItem& item : waiting) EXPECT_FALSE(item.Done());
    opener.join();
}

TEST(WorkPool, ItsEndWaitsForTheWorkInHandAndDropsTheRest) {
    std::atomic<bool> bFinished{false};
    CGate started;
    CGate gate;
    CWorkItem running;
    CWorkItem waiting;
    std::thread opener;
    {
        CWorkPool pool(1);
        pool.Submit(running, [&] {
            started.Open();
            gate.Wait();
            bFinished = true;
        });
        pool.Submit(waiting, [] {});
        started.Wait();
        opener = std::thread([&] {
            std::this_thread::sleep_for(kOpenerDelay);
            gate.Open();
        });
    }
    opener.join();
    EXPECT_TRUE(bFinished);
    EXPECT_TRUE(running.Done());
    EXPECT_FALSE(waiting.Done());
}

}  // namespace

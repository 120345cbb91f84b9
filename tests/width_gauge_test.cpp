// How wide a run goes: one at a time where the storage answers at once, wide where it makes the
// run wait, wider while that pays, and back where it no longer does.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "../tagger/width_gauge.h"

namespace {

using namespace std::chrono_literals;
using Duration = CWidthGauge::Duration;

// Feeds a gauge pieces that each wait `wait` and use `cpu` of the processor, one every `every`,
// as a run at its present width would take them in; gives the widths it had after each.
class CFeed {
public:
    explicit CFeed(std::size_t nMost) : m_gauge(nMost) {}

    std::vector<std::size_t> Pieces(std::size_t nCount, Duration wait, Duration every,
                                    Duration cpu = 5us) {
        std::vector<std::size_t> widths;
        for (std::size_t i = 0; i < nCount; ++i) {
            m_now += every;
            m_gauge.Observe(wait + cpu, cpu, m_now);
            widths.push_back(m_gauge.Width());
        }
        return widths;
    }
    std::size_t Width() const { return m_gauge.Width(); }

private:
    CWidthGauge m_gauge;
    CWidthGauge::Clock::time_point m_now{};
};

TEST(WidthGauge, ALocalDiskStaysOneAtATime) {
    CFeed feed(256);
    for (const std::size_t nWidth : feed.Pieces(10000, 5us, 10us)) ASSERT_EQ(nWidth, 1U);
}

TEST(WidthGauge, APieceThatWaitsSendsTheRunWideAtOnceAsFarAsAllowed) {
    const struct {
        std::size_t nMost;
        std::size_t nExpected;
    } kCases[] = {{256, CWidthGauge::kFirstWide}, {16, 16}, {1, 1}};
    for (const auto& c : kCases) {
        CFeed feed(c.nMost);
        feed.Pieces(5, 5us, 10us);
        feed.Pieces(1, 2ms, 2ms);
        EXPECT_EQ(feed.Width(), c.nExpected) << c.nMost;
    }
}

TEST(WidthGauge, WiderIsKeptWhileItPaysAndLeftWhereItDoesNot) {
    CFeed feed(1024);
    feed.Pieces(1, 5ms, 5ms);
    ASSERT_EQ(feed.Width(), 128U);
    // A window at 128, then 256 halves the time per piece: kept, and 512 tried.
    feed.Pieces(128, 5ms, 40us);
    ASSERT_EQ(feed.Width(), 256U);
    feed.Pieces(256, 5ms, 20us);
    ASSERT_EQ(feed.Width(), 512U);
    // 512 is no faster than 256: back to 256.
    feed.Pieces(512, 5ms, 20us);
    EXPECT_EQ(feed.Width(), 256U);
    // It stays there a while before it tries wider again.
    const auto widths = feed.Pieces(std::size_t{256} * 14, 5ms, 20us);
    for (const std::size_t nWidth : widths) EXPECT_EQ(nWidth, 256U);
    feed.Pieces(std::size_t{256} * 2, 5ms, 20us);
    EXPECT_EQ(feed.Width(), 512U);
}

TEST(WidthGauge, WideOverAStorageThatTurnsFastGoesBackToOneAtATime) {
    CFeed feed(256);
    feed.Pieces(1, 1ms, 1ms);
    ASSERT_EQ(feed.Width(), 128U);
    feed.Pieces(128, 20us, 10us);
    EXPECT_EQ(feed.Width(), 1U);
}

TEST(WidthGauge, AFewPiecesHeldUpByABusyMachineDoNotKeepItWide) {
    CFeed feed(256);
    feed.Pieces(1, 1ms, 1ms);
    ASSERT_EQ(feed.Width(), 128U);
    // Most pieces answer at once; a third are held up for milliseconds.
    for (int i = 0; i < 128; ++i) feed.Pieces(1, i % 3 == 0 ? 3ms : 10us, 10us);
    EXPECT_EQ(feed.Width(), 1U);
}

TEST(WidthGauge, ProcessorTimeIsNoWaiting) {
    CFeed feed(256);
    feed.Pieces(1, 1ms, 1ms);
    ASSERT_EQ(feed.Width(), 128U);
    // Long pieces, but all of it the processor's, as many threads on few cores make them.
    feed.Pieces(128, 0us, 10us, 3ms);
    EXPECT_EQ(feed.Width(), 1U);
}

}  // namespace

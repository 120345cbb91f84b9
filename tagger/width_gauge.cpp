#include "width_gauge.h"

#include <algorithm>

namespace {

// Windows at a settled width before a wider one is tried again: a share's load changes.
constexpr std::size_t kRetryWiderAfter = 16;

double Seconds(CWidthGauge::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

CWidthGauge::CWidthGauge(std::size_t nMost) noexcept : m_nMost(std::max<std::size_t>(1, nMost)) {}

std::size_t CWidthGauge::WindowSize() const noexcept {
    // Enough pieces that a window averages over every thread's round trips.
    return std::max<std::size_t>(16, m_nWidth);
}

void CWidthGauge::SetWidth(std::size_t nWidth, Clock::time_point now) {
    m_nWidth = std::clamp<std::size_t>(nWidth, 1, m_nMost);
    m_waits.clear();
    m_windowStart = now;
    m_nWindows = 0;
}

bool CWidthGauge::Observe(Duration wall, Duration cpu, Clock::time_point now) {
    const std::size_t nBefore = m_nWidth;
    const Duration wait = wall > cpu ? wall - cpu : Duration::zero();
    if (m_nWidth == 1) {
        // One at a time nothing else competes for the processor: what the piece did not spend
        // on it, it spent waiting for the storage.
        if (wait > kWideAbove && m_nMost > 1) {
            m_dNarrowerSeconds = 0;
            m_dWiderTried = 0;
            SetWidth(kFirstWide, now);
        }
        return m_nWidth != nBefore;
    }
    m_waits.push_back(wait);
    if (m_waits.size() < WindowSize()) return false;

    // The middle wait, so that a piece held up by a busy machine does not count as the storage.
    std::nth_element(m_waits.begin(),
                     m_waits.begin() + static_cast<std::ptrdiff_t>(m_waits.size() / 2),
                     m_waits.end());
    const Duration middle = m_waits[m_waits.size() / 2];
    const double dPerPiece = Seconds(now - m_windowStart) / static_cast<double>(m_waits.size());
    ++m_nWindows;
    if (middle < kNarrowBelow) {
        // The storage answers as fast as a local disk: hand-offs cost more than they save.
        SetWidth(1, now);
        return true;
    }
    const std::size_t nWider = std::min(m_nMost, m_nWidth * 2);
    if (m_nWindows == 1 && m_dNarrowerSeconds > 0 &&
        dPerPiece > (1 - kWorthWidening) * m_dNarrowerSeconds) {
        // Wider did not pay: back to the width before, and stay there a while.
        m_dWiderTried = static_cast<double>(m_nWidth);
        const std::size_t nNarrower = m_nWidth / 2;
        m_dNarrowerSeconds = 0;
        SetWidth(nNarrower, now);
        m_nWindows = 1;
        return true;
    }
    const bool bTryWider = nWider > m_nWidth && (m_dWiderTried < static_cast<double>(nWider) ||
                                                 m_nWindows % kRetryWiderAfter == 0);
    if (bTryWider) {
        m_dNarrowerSeconds = dPerPiece;
        m_dWiderTried = 0;
        SetWidth(nWider, now);
        return true;
    }
    m_waits.clear();
    m_windowStart = now;
    return false;
}

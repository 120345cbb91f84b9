// The file layer with every opening slowed and one operation at a time, so that a run of the
// real window lasts long enough to act during it, and how long it lasts is known. It counts the
// openings and keeps which tracks were opened, in the order the run opened them: one at a time,
// the listing order.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/forwarding_file_system.h"

class CSlowOpenings : public CForwardingFileSystem {
public:
    explicit CSlowOpenings(std::chrono::milliseconds delay) : m_delay(delay) {}
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        std::this_thread::sleep_for(m_delay);
        {
            const std::lock_guard lock(m_mutex);
            if (std::find(m_opened.begin(), m_opened.end(), strPath) == m_opened.end())
                m_opened.push_back(strPath);
        }
        ++m_nOpenings;
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
    std::size_t Concurrency() const noexcept override { return 1; }
    std::vector<std::string> Opened() const {
        const std::lock_guard lock(m_mutex);
        return m_opened;
    }
    std::atomic<int> m_nOpenings{0};

private:
    std::chrono::milliseconds m_delay;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

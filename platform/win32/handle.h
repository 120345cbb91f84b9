// A Win32 handle owned: closed when the object goes.
#pragma once

#include <windows.h>

#include <utility>

class CHandle {
public:
    CHandle() noexcept = default;
    explicit CHandle(HANDLE hHandle) noexcept : m_hHandle(hHandle) {}
    CHandle(CHandle&& other) noexcept
        : m_hHandle(std::exchange(other.m_hHandle, INVALID_HANDLE_VALUE)) {}
    CHandle& operator=(CHandle&& other) noexcept {
        std::swap(m_hHandle, other.m_hHandle);
        return *this;
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    ~CHandle() {
        if (IsOpen()) ::CloseHandle(m_hHandle);
    }
    // CreateFileW fails with INVALID_HANDLE_VALUE, other calls with null: neither is open.
    bool IsOpen() const noexcept {
        return m_hHandle != INVALID_HANDLE_VALUE && m_hHandle != nullptr;
    }
    HANDLE Get() const noexcept { return m_hHandle; }
    HANDLE Release() noexcept { return std::exchange(m_hHandle, INVALID_HANDLE_VALUE); }

private:
    HANDLE m_hHandle = INVALID_HANDLE_VALUE;
};

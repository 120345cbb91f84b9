// A descriptor owned: closed when its owner goes.
#pragma once

#include <unistd.h>

#include <utility>

// Owns one file descriptor, with -1 meaning none, and closes it on destruction or when a move
// replaces it. A move leaves the source at -1, so only one owner ever closes the descriptor, and
// Release hands it back without closing it.
class CFd {
public:
    explicit CFd(int fd = -1) noexcept : m_fd(fd) {}
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    CFd(CFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFd& operator=(CFd&& other) noexcept {
        if (this != &other) {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~CFd() { Close(); }

    int Get() const noexcept { return m_fd; }
    int Release() noexcept { return std::exchange(m_fd, -1); }

private:
    void Close() noexcept {
        if (m_fd >= 0) ::close(m_fd);
    }
    int m_fd;
};

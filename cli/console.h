// The front end's two streams, and the status line it may keep on a terminal.
#pragma once

#include <cstddef>
#include <string>

class CConsole {
public:
    // bStatusLine: standard error is a terminal, where a line can be rewritten in place.
    explicit CConsole(bool bStatusLine) noexcept : m_bStatusLine(bStatusLine) {}
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    // One line on standard output, one on standard error. Any status line goes first, so that
    // it never mixes with a line that stays.
    void Out(const std::string& strLine);
    void Err(const std::string& strLine);
    // Rewrites the status line in place (ASCII text); nothing unless there can be one.
    void Status(const std::string& strText);
    void ClearStatus();

    bool HasStatusLine() const noexcept { return m_bStatusLine; }

private:
    bool m_bStatusLine;
    std::size_t m_nStatusWidth = 0;  // what the status line covers now; 0 when there is none
};

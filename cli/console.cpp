#include "console.h"

#include <cstdio>

namespace {

void WriteLine(std::FILE* pStream, const std::string& strLine) {
    std::fwrite(strLine.data(), 1, strLine.size(), pStream);
    std::fputc('\n', pStream);
}

}  // namespace

void CConsole::Out(const std::string& strLine) {
    ClearStatus();
    WriteLine(stdout, strLine);
}

void CConsole::Err(const std::string& strLine) {
    ClearStatus();
    // Both streams may lead to one place: what was listed before must show before.
    std::fflush(stdout);
    WriteLine(stderr, strLine);
}

void CConsole::Status(const std::string& strText) {
    if (!m_bStatusLine) return;
    std::fflush(stdout);
    // Padded over the longer text it replaces; no terminal control besides the carriage return.
    std::string strLine = '\r' + strText;
    if (strText.size() < m_nStatusWidth) strLine.append(m_nStatusWidth - strText.size(), ' ');
    std::fwrite(strLine.data(), 1, strLine.size(), stderr);
    std::fflush(stderr);
    m_nStatusWidth = strText.size() > m_nStatusWidth ? strText.size() : m_nStatusWidth;
}

void CConsole::ClearStatus() {
    if (m_nStatusWidth == 0) return;
    const std::string strBlank = '\r' + std::string(m_nStatusWidth, ' ') + '\r';
    std::fwrite(strBlank.data(), 1, strBlank.size(), stderr);
    std::fflush(stderr);
    m_nStatusWidth = 0;
}

#include "show_name.h"

#include "../platform/utf8.h"

namespace {

void AppendEscapedByte(std::string& strOut, unsigned char c) {
    constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '\n':
            strOut += "\\n";
            return;
        case '\t':
            strOut += "\\t";
            return;
        case '\r':
            strOut += "\\r";
            return;
        default:
            strOut += "\\x";
            strOut += kHex[c >> 4];
            strOut += kHex[c & 0xF];
    }
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string ShowName(std::string_view strText) {
    std::string strOut;
    strOut.reserve(strText.size());
    for (std::size_t i = 0; i < strText.size();) {
        const std::size_t nStart = i;
        const auto c = DecodeUtf8(strText, i);
        if (!c) {
            AppendEscapedByte(strOut, static_cast<unsigned char>(strText[i++]));
        } else if (*c == '\\') {
            strOut += "\\\\";
        } else if (IsControl(*c)) {
            for (std::size_t k = nStart; k < i; ++k)
                AppendEscapedByte(strOut, static_cast<unsigned char>(strText[k]));
        } else {
            strOut.append(strText, nStart, i - nStart);
        }
    }
    return strOut;
}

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

// Characters that drive no terminal but change how a line reads: the bidirectional controls,
// which can reorder a path ("01 - \u202e3pm.exe.mp3" reads as ending in ".exe"), and the
// invisible ones, which can hide part of it.
bool ReordersOrHides(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C ||
           c == 0x200E || c == 0x200F || (c >= 0x200B && c <= 0x200D) || c == 0x2028 ||
           c == 0x2029 || c == 0xFEFF;
}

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
        } else if (IsControl(*c) || ReordersOrHides(*c)) {
            for (std::size_t k = nStart; k < i; ++k)
                AppendEscapedByte(strOut, static_cast<unsigned char>(strText[k]));
        } else {
            strOut.append(strText, nStart, i - nStart);
        }
    }
    return strOut;
}

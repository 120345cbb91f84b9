#include "reparse_point.h"

#include <windows.h>

bool IsLinkEntry(std::uint32_t nAttributes, std::uint32_t nReparseTag) noexcept {
    // The tag means something only where the attribute says there is a reparse point.
    return (nAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(nReparseTag) != 0;
}

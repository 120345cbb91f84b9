#include "../full_path.h"
#include "long_path.h"
#include "wide.h"

std::string FullPath(const std::string& strPath) {
    // Formed as the openings form it, so that a name ending in a dot or a space is shown as it
    // is, where the system's own path parsing would trim it.
    if (strPath.empty()) return strPath;
    try {
        return WideToUtf8(DisplayPath(ExtendedPath(CurrentDirectory(), Utf8ToWide(strPath))));
    } catch (...) {
        return strPath;
    }
}

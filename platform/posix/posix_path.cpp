#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "../full_path.h"

std::string FullPath(const std::string& strPath) {
    if (strPath.empty() || strPath.front() == '/') return strPath;
    std::string strDir(PATH_MAX, '\0');
    while (::getcwd(strDir.data(), strDir.size()) == nullptr) {
        // The current directory may lie deeper than PATH_MAX; anything else leaves the path as
        // it is rather than invent one.
        if (errno != ERANGE) return strPath;
        strDir.resize(strDir.size() * 2);
    }
    strDir.resize(std::char_traits<char>::length(strDir.c_str()));
    if (strDir.back() != '/') strDir += '/';
    return strDir + strPath;
}

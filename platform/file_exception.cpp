/*
 * Gives each CFileException a fixed Russian message per cause, which becomes its what() text.
 * DescribeFileException builds the user's sentence from that message, the file's full path and,
 * when there is one, the system's error text.
 */
#include "file_exception.h"

#include "file_system.h"
#include "full_path.h"

namespace {

// generic, like any value outside the enum, falls through to the general message after the switch.
const char* CauseText(CFileException::ECause eCause) {
    switch (eCause) {
        case CFileException::ECause::badSeek:
            return "Не удалось перейти к нужному месту файла";
        case CFileException::ECause::hardIO:
            return "Ошибка ввода-вывода в файле";
        case CFileException::ECause::diskFull:
            return "Не хватило места на диске для файла";
        case CFileException::ECause::accessDenied:
            return "Нет доступа к файлу";
        case CFileException::ECause::endOfFile:
            return "Неожиданный конец файла";
        case CFileException::ECause::generic:
            break;
    }
    return "Ошибка при работе с файлом";
}

}  // namespace

CFileException::CFileException(ECause eCause, int nOsError, std::string strFileName)
    : std::runtime_error(CauseText(eCause)),
      m_eCause(eCause),
      m_nOsError(nOsError),
      m_strFileName(std::move(strFileName)) {}

std::string DescribeFileException(const CFileException& e) {
    std::string strText = CauseText(e.m_eCause);
    strText += " «" + FullPath(e.m_strFileName) + "»";
    // A zero code means the system reported none, so no parenthesis is added; a bad seek, raised
    // with 0, ends right after the path.
    if (e.m_nOsError != 0) strText += " (" + FileSystem().ErrorText(e.m_nOsError) + ")";
    strText += '.';
    return strText;
}

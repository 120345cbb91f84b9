// What the screen shows of a window, finding it and waiting for it, for the tests of the dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Polls until done() holds, for up to two minutes (a slow machine whose cores are busy, Wine);
// gives whether it came to hold.
bool WaitUntil(const std::function<bool()>& done);

// The window's text (a top-level window's caption).
std::wstring WindowText(HWND hWnd);

// The top-level window of this caption that the given thread of this process shows, or null:
// another program may show a window of the same caption meanwhile.
HWND FindThreadWindow(DWORD nThread, const wchar_t* pszCaption);

// Whether the window and every control in it have drawn all that was asked of them.
bool Drawn(HWND hWnd);

// The window's pixels as a bottom-up 24-bit image (rows padded to 4 bytes); empty on failure.
struct CCapture {
    BITMAPINFOHEADER info{};
    std::string strPixels;
};
CCapture CaptureWindow(HWND hWnd);
// The capture as a BMP file.
bool SaveBmp(const CCapture& capture, const std::wstring& strPath);

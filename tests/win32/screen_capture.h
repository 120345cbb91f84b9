// What the screen shows of a window, and waiting for it, for the tests of the dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Polls until done() holds, for up to two minutes (a slow machine whose cores are busy, Wine);
// gives whether it came to hold.
bool WaitUntil(const std::function<bool()>& done);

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

// What the screen shows of a window, for the tests of the dialog.
#pragma once

#include <windows.h>

#include <string>

// The window's pixels as a bottom-up 24-bit image (rows padded to 4 bytes); empty on failure.
struct CCapture {
    BITMAPINFOHEADER info{};
    std::string strPixels;
};
CCapture CaptureWindow(HWND hWnd);
// The capture as a BMP file.
bool SaveBmp(const CCapture& capture, const std::wstring& strPath);

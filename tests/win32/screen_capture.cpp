/*
 * Test helpers that poll a condition, read a window's text, find a thread's window by caption,
 * check that a window and its children have no pending paint, and copy a window's screen area into
 * a 24-bit bottom-up image. CaptureWindow fills a CCapture, and SaveBmp writes it as a BMP file.
 * An empty pixel string marks a failed capture.
 */
#include "screen_capture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return done();
}

std::wstring WindowText(HWND hWnd) {
    // Text longer than 1023 characters is cut. The zeroed buffer makes a failed read give an empty
    // string.
    wchar_t szText[1024] = {};
    ::GetWindowTextW(hWnd, szText, static_cast<int>(std::size(szText)));
    return szText;
}

namespace {

struct SCaptionSearch {
    const wchar_t* pszCaption;
    HWND hFound;
};

BOOL CALLBACK MatchCaption(HWND hWnd, LPARAM lParam) {
    auto* pSearch = reinterpret_cast<SCaptionSearch*>(lParam);
    if (WindowText(hWnd) != pSearch->pszCaption) return TRUE;
    pSearch->hFound = hWnd;
    // Returning FALSE stops the enumeration at the first match.
    return FALSE;
}

}  // namespace

HWND FindThreadWindow(DWORD nThread, const wchar_t* pszCaption) {
    SCaptionSearch search{pszCaption, nullptr};
    ::EnumThreadWindows(nThread, &MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

namespace {
BOOL CALLBACK IsChildDrawn(HWND hWnd, LPARAM lParam) {
    // The callback only ever clears the flag, so any child with a pending update region makes the
    // result false. It returns TRUE so that every child is visited.
    if (::GetUpdateRect(hWnd, nullptr, FALSE)) *reinterpret_cast<bool*>(lParam) = false;
    return TRUE;
}
}  // namespace

bool Drawn(HWND hWnd) {
    bool bDrawn = !::GetUpdateRect(hWnd, nullptr, FALSE);
    ::EnumChildWindows(hWnd, &IsChildDrawn, reinterpret_cast<LPARAM>(&bDrawn));
    return bDrawn;
}

CCapture CaptureWindow(HWND hWnd) {
    RECT rect{};
    ::GetWindowRect(hWnd, &rect);
    const int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    const HDC hScreen = ::GetDC(nullptr);
    const HDC hMemory = ::CreateCompatibleDC(hScreen);
    const HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, cx, cy);
    const HGDIOBJ hOld = ::SelectObject(hMemory, hBitmap);
    ::BitBlt(hMemory, 0, 0, cx, cy, hScreen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(hMemory, hOld);
    CCapture capture;
    capture.info = BITMAPINFOHEADER{sizeof capture.info, cx, cy, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Each row is padded to a multiple of 4 bytes: for cx=5, 15 bytes become (15+3)&~3 = 16.
    capture.strPixels.assign(static_cast<std::size_t>((cx * 3 + 3) & ~3) * cy, '\0');
    const int nLines = ::GetDIBits(hMemory, hBitmap, 0, cy, capture.strPixels.data(),
                                   reinterpret_cast<BITMAPINFO*>(&capture.info), DIB_RGB_COLORS);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hMemory);
    ::ReleaseDC(nullptr, hScreen);
    // A partial copy counts as a failure, and SaveBmp then refuses it.
    if (nLines != cy) capture.strPixels.clear();
    return capture;
}

bool SaveBmp(const CCapture& capture, const std::wstring& strPath) {
    if (capture.strPixels.empty()) return false;
    BITMAPINFOHEADER info = capture.info;
    info.biSizeImage = static_cast<DWORD>(capture.strPixels.size());
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // The pixel data starts right after the file header and the info header.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    std::ofstream out(std::filesystem::path(strPath), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(capture.strPixels.data(), static_cast<std::streamsize>(capture.strPixels.size()));
    // The stream's state reflects both a failed open and a failed write.
    return static_cast<bool>(out);
}

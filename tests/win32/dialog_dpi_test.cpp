// The dialog as the system lays it out at the display's DPI (the test is run once per DPI by
// dialog_dpi.sh): every control's text fits the control, every control lies inside the dialog,
// and a screenshot of it goes into the build folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../../app/win32/tagger_app.h"
#include "../../platform/win32/wide.h"
#include "screen_capture.h"

namespace {

constexpr wchar_t kCaption[] = L"ID3 Editor 4 Zelivar Trombuxiya";

std::wstring ClassOf(HWND hWnd) {
    wchar_t szClass[64] = {};
    ::GetClassNameW(hWnd, szClass, static_cast<int>(std::size(szClass)));
    return szClass;
}

// Where the control's text does not fit it, a line that says so; empty where it fits.
std::string Overflow(HWND hControl) {
    const std::wstring strText = WindowText(hControl);
    const std::wstring strClass = ClassOf(hControl);
    if (strText.empty()) return {};
    RECT client{};
    ::GetClientRect(hControl, &client);
    const HDC hDC = ::GetDC(hControl);
    const HGDIOBJ hOld =
        ::SelectObject(hDC, reinterpret_cast<HFONT>(::SendMessageW(hControl, WM_GETFONT, 0, 0)));
    RECT need{0, 0, client.right, 0};
    if (lstrcmpiW(strClass.c_str(), L"Button") == 0) {
        // One line, inside the button's frame and focus rectangle.
        ::DrawTextW(hDC, strText.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE);
        const int nFrame = 2 * (::GetSystemMetrics(SM_CXEDGE) + 1);
        need.right += nFrame;
        need.bottom += nFrame;
    } else {
        // A left-aligned static breaks its text into lines at its width.
        ::DrawTextW(hDC, strText.c_str(), -1, &need,
                    DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    }
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(hControl, hDC);
    if (need.right <= client.right && need.bottom <= client.bottom) return {};
    return WideToUtf8(strText) + ": needs " + std::to_string(need.right) + "x" +
           std::to_string(need.bottom) + ", has " + std::to_string(client.right) + "x" +
           std::to_string(client.bottom);
}

BOOL CALLBACK AddChild(HWND hWnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

}  // namespace

TEST(Win32Dialog, EveryTextFitsItsControlAtTheDisplaysDpi) {
    const char* pszDpi = std::getenv("ZT_EXPECT_DPI");
    const char* pszShots = std::getenv("ZT_SHOT_DIR");
    g_theApp.m_hInstance = ::GetModuleHandleW(nullptr);
    g_theApp.m_strTitle = L"dpi-test";
    const DWORD nUiThread = ::GetCurrentThreadId();
    HWND hDialog = nullptr;
    UINT nDpi = 0;
    bool bShot = false;
    std::vector<std::string> problems;
    std::thread driver([&] {
        WaitUntil([&] {
            hDialog = FindThreadWindow(nUiThread, kCaption);
            return hDialog != nullptr && ::IsWindowVisible(hDialog);
        });
        if (hDialog == nullptr) return;
        WaitUntil([&] { return Drawn(hDialog); });
        nDpi = ::GetDpiForWindow(hDialog);
        RECT dialog{};
        ::GetClientRect(hDialog, &dialog);
        std::vector<HWND> controls;
        ::EnumChildWindows(hDialog, &AddChild, reinterpret_cast<LPARAM>(&controls));
        for (const HWND hControl : controls) {
            if (std::string strProblem = Overflow(hControl); !strProblem.empty())
                problems.push_back(strProblem);
            RECT rect{};
            ::GetWindowRect(hControl, &rect);
            ::MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&rect), 2);
            if (rect.left < 0 || rect.top < 0 || rect.right > dialog.right ||
                rect.bottom > dialog.bottom)
                problems.push_back(WideToUtf8(WindowText(hControl)) + ": outside the dialog");
        }
        if (pszShots != nullptr)
            bShot = SaveBmp(CaptureWindow(hDialog), Utf8ToWide(pszShots) + L"\\dialog-" +
                                                        std::to_wstring(nDpi) + L"dpi.bmp");
        ::PostMessageW(hDialog, WM_COMMAND, IDCANCEL, 0);
    });
    g_theApp.InitInstance();
    driver.join();
    ASSERT_NE(hDialog, nullptr) << "the dialog never showed";
    if (pszDpi != nullptr) {
        EXPECT_EQ(nDpi, static_cast<UINT>(std::atoi(pszDpi)));
    }
    if (pszShots != nullptr) {
        EXPECT_TRUE(bShot);
    }
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

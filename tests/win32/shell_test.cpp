// The native dialog in this process, driven from a second thread the way the system would:
// the dialog's set-up, the boxes' caption, owner and text, and the dialog staying usable.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "../../app/win32/tagger_app.h"
#include "../../platform/win32/wide.h"
#include "../../res/resource.h"
#include "../support/archive.h"
#include "../support/forwarding_file_system.h"
#include "screen_capture.h"

namespace {

constexpr wchar_t kCaption[] = L"ID3 Editor 4 Zelivar Trombuxiya";
constexpr wchar_t kTitle[] = L"tagger-test";
// How long the dialog may take to answer a message: a thread that answers at all is not held by
// the run, which waits meanwhile; generous for a slow, busy machine.
constexpr UINT kAnswerMs = 10000;

HWND WaitFor(const std::function<HWND()>& find) {
    HWND hWnd = nullptr;
    WaitUntil([&] { return (hWnd = find()) != nullptr; });
    return hWnd;
}

std::wstring WindowText(HWND hWnd) {
    wchar_t szText[1024] = {};
    ::GetWindowTextW(hWnd, szText, static_cast<int>(std::size(szText)));
    return szText;
}

struct CSearch {
    const wchar_t* pszCaption;
    HWND hFound;
};

BOOL CALLBACK MatchCaption(HWND hWnd, LPARAM lParam) {
    auto* pSearch = reinterpret_cast<CSearch*>(lParam);
    if (WindowText(hWnd) != pSearch->pszCaption) return TRUE;
    pSearch->hFound = hWnd;
    return FALSE;
}

// A top-level window of this test's own user interface thread (another program may show a
// dialog of the same caption meanwhile).
HWND FindOwn(DWORD nThread, const wchar_t* pszCaption) {
    CSearch search{pszCaption, nullptr};
    ::EnumThreadWindows(nThread, &MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

struct CBox {
    bool bShown = false;
    bool bOwnedByDialog = false;
    bool bDialogDisabled = false;
    std::string strText;
};

// Waits for the box, notes what it is once it shows and closes it with its OK button; returns once
// this box is gone (the run's next one may follow at once).
CBox TakeBox(DWORD nThread, HWND hDialog) {
    CBox box;
    const HWND hBox = WaitFor([&] { return FindOwn(nThread, kTitle); });
    if (hBox == nullptr) return box;
    WaitUntil([&] { return ::IsWindowVisible(hBox); });  // its text is set before it shows
    box.bShown = true;
    box.bOwnedByDialog = ::GetWindow(hBox, GW_OWNER) == hDialog;
    box.bDialogDisabled = !::IsWindowEnabled(hDialog);
    box.strText = WideToUtf8(WindowText(::GetDlgItem(hBox, 0xFFFF)));  // the box's message
    ::PostMessageW(hBox, WM_COMMAND, IDOK, 0);
    WaitUntil([&] { return !::IsWindow(hBox); });
    return box;
}

// A run ends (its thread says so) a moment after its last box is closed, and a command given
// before that is rightly not taken: OK is given again until a run takes it and shows a box.
void GiveOkUntilTaken(DWORD nThread, HWND hDialog) {
    for (int i = 0; i < 600 && FindOwn(nThread, kTitle) == nullptr; ++i) {
        ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
        for (int j = 0; j < 10 && FindOwn(nThread, kTitle) == nullptr; ++j)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// What the screen shows of the dialog once it has drawn itself: the window system shows what was
// drawn a moment later, so two captures a little apart must agree.
std::string SettledLook(HWND hDialog) {
    std::string strLook;
    WaitUntil([&] {
        if (!::IsWindowVisible(hDialog) || !Drawn(hDialog)) return false;
        const std::string strBefore = CaptureWindow(hDialog).strPixels;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        strLook = CaptureWindow(hDialog).strPixels;
        return strLook == strBefore;
    });
    return strLook;
}

// Waits until the dialog's thread has dispatched all that was posted to it so far: a marker
// posted last (a button's pushed look, put back afterwards) shows only once the rest is through.
bool WaitForPostedMessages(HWND hDialog) {
    const HWND hButton = ::GetDlgItem(hDialog, IDCANCEL);
    ::PostMessageW(hButton, BM_SETSTATE, TRUE, 0);
    const bool bThrough = WaitUntil([&] {
        DWORD_PTR nState = 0;
        return ::SendMessageTimeoutW(hButton, BM_GETSTATE, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs,
                                     &nState) != 0 &&
               (nState & BST_PUSHED) != 0;
    });
    DWORD_PTR nResult = 0;
    ::SendMessageTimeoutW(hButton, BM_SETSTATE, FALSE, 0, SMTO_ABORTIFHUNG, kAnswerMs, &nResult);
    return bThrough;
}

// Whatever happened, no box of ours may stay to hold the dialog open: closes them, then the
// dialog.
void CloseAll(DWORD nThread, HWND hDialog) {
    WaitUntil([&] {
        if (const HWND hBox = FindOwn(nThread, kTitle))
            ::PostMessageW(hBox, WM_COMMAND, IDOK, 0);
        else
            ::PostMessageW(hDialog, WM_COMMAND, IDCANCEL, 0);
        return !::IsWindow(hDialog);
    });
}

}  // namespace

TEST(Win32Shell, TheDialogRunsCommandsAndReportsInBoxesItOwns) {
    CTempArchive archive;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - Song.mp3", TrackBytes(1000));
    g_theApp.m_hInstance = ::GetModuleHandleW(nullptr);
    g_theApp.m_strTitle = kTitle;

    const DWORD nUiThread = ::GetCurrentThreadId();
    HWND hDialog = nullptr;
    bool bCentred = false, bFocusOnOk = false, bIcons = false;
    CBox done, failed;
    std::thread driver([&] {
        hDialog = WaitFor([&] { return FindOwn(nUiThread, kCaption); });
        if (hDialog == nullptr) return;
        // Found as soon as it is made: its set-up is done once the focus is placed.
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        bFocusOnOk = WaitUntil([&] {
            return ::GetGUIThreadInfo(nUiThread, &info) &&
                   info.hwndFocus == ::GetDlgItem(hDialog, IDOK);
        });
        RECT work{}, window{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        ::GetWindowRect(hDialog, &window);
        bCentred = std::abs((window.left + window.right) - (work.left + work.right)) <= 1 &&
                   std::abs((window.top + window.bottom) - (work.top + work.bottom)) <= 1;
        const HICON hIcon = ::LoadIconA(g_theApp.m_hInstance, MAKEINTRESOURCEA(IDR_MAINFRAME));
        bIcons =
            hIcon != nullptr &&
            reinterpret_cast<HICON>(::SendMessageW(hDialog, WM_GETICON, ICON_BIG, 0)) == hIcon &&
            reinterpret_cast<HICON>(::SendMessageW(hDialog, WM_GETICON, ICON_SMALL, 0)) == hIcon;

        ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
        done = TakeBox(nUiThread, hDialog);
        archive.WriteFile("A/02 - Short.mp3", "short");
        GiveOkUntilTaken(nUiThread, hDialog);
        failed = TakeBox(nUiThread, hDialog);
        CloseAll(nUiThread, hDialog);
    });
    EXPECT_FALSE(g_theApp.InitInstance());
    driver.join();

    ASSERT_NE(hDialog, nullptr) << "the dialog never showed";
    EXPECT_FALSE(::IsWindow(hDialog));
    EXPECT_EQ(g_theApp.m_pMainWnd, nullptr);
    EXPECT_TRUE(bCentred);
    EXPECT_TRUE(bFocusOnOk);
    EXPECT_TRUE(bIcons);
    for (const CBox* pBox : {&done, &failed}) {
        EXPECT_TRUE(pBox->bShown);
        EXPECT_TRUE(pBox->bOwnedByDialog);
        EXPECT_TRUE(pBox->bDialogDisabled);
    }
    EXPECT_EQ(done.strText, "Таги прописаны успешно :)");
    // The failure names its cause and the file by its full path.
    const std::string strFull = archive.Root() + "\\A\\02 - Short.mp3";
    EXPECT_NE(failed.strText.find("перейти"), std::string::npos) << failed.strText;
    EXPECT_NE(failed.strText.find("«" + strFull + "»"), std::string::npos) << failed.strText;
}

namespace {

// The run held at its first track opening until the test lets it go: a slow disk at will.
class CHeldRun final : public CForwardingFileSystem {
public:
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        {
            std::unique_lock lock(m_mutex);
            m_bReached = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_bReleased; });
        }
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        if (strDir == ".") ++m_nRuns;
        return CForwardingFileSystem::FindFiles(strDir, strPattern, eReach, pError);
    }
    bool WaitReached() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_bReached; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }
    std::atomic<int> m_nRuns = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bReached = false;
    bool m_bReleased = false;
};

}  // namespace

TEST(Win32Shell, DuringARunTheDialogIsDrawnAndTakesNoCommand) {
    CTempArchive archive;
    archive.MakeDir("A");
    archive.MakeDir("A/00 - Folder.mp3");  // cannot be opened: "File not found :("
    archive.WriteFile("A/01 - Song.mp3", TrackBytes(1000));
    archive.WriteFile("A/02 - Short.mp3", "short");  // ends the run with the error box
    archive.MakeDir("B");
    g_theApp.m_hInstance = ::GetModuleHandleW(nullptr);
    g_theApp.m_strTitle = kTitle;
    CHeldRun held;

    const DWORD nUiThread = ::GetCurrentThreadId();
    HWND hDialog = nullptr;
    bool bReached = false, bRepainted = false, bAnswered = false, bSameLook = false;
    bool bBusyCursor = false, bThrough = false, bStayed = false, bNoBox = false;
    CBox notFound, failed;
    std::thread driver([&] {
        hDialog = WaitFor([&] { return FindOwn(nUiThread, kCaption); });
        if (hDialog == nullptr) return;
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        WaitUntil([&] {
            return ::GetGUIThreadInfo(nUiThread, &info) &&
                   info.hwndFocus == ::GetDlgItem(hDialog, IDOK);
        });
        const std::string strIdle = SettledLook(hDialog);

        ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
        bReached = held.WaitReached();
        // Mid-run: it repaints what is made invalid, and answers the system's liveness check.
        ::InvalidateRect(hDialog, nullptr, TRUE);
        bRepainted = WaitUntil([&] { return Drawn(hDialog); });
        DWORD_PTR nResult = 0;
        bAnswered = ::SendMessageTimeoutW(hDialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs,
                                          &nResult) != 0;
        bSameLook = WaitUntil([&] { return CaptureWindow(hDialog).strPixels == strIdle; });
        DWORD_PTR nCursor = FALSE;
        bBusyCursor =
            ::SendMessageTimeoutW(hDialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(hDialog),
                                  MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), SMTO_ABORTIFHUNG, kAnswerMs,
                                  &nCursor) != 0 &&
            nCursor == TRUE;
        // Every way of asking to end or run again: Esc as a key, «Выход» clicked (as an
        // accessibility action clicks it), the close box, a second Enter, a queued command.
        ::PostMessageW(::GetDlgItem(hDialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
        ::SendMessageTimeoutW(::GetDlgItem(hDialog, IDCANCEL), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG,
                              kAnswerMs, &nResult);
        ::PostMessageW(hDialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        ::PostMessageW(hDialog, WM_CLOSE, 0, 0);
        ::PostMessageW(::GetDlgItem(hDialog, IDOK), WM_KEYDOWN, VK_RETURN, 0);
        ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
        ::PostMessageW(hDialog, WM_COMMAND, IDCANCEL, 0);
        bThrough = WaitForPostedMessages(hDialog);
        bStayed = ::IsWindow(hDialog) && ::IsWindowVisible(hDialog);
        bNoBox = FindOwn(nUiThread, kTitle) == nullptr;

        held.Release();
        notFound = TakeBox(nUiThread, hDialog);
        failed = TakeBox(nUiThread, hDialog);
        CloseAll(nUiThread, hDialog);
    });
    g_theApp.InitInstance();
    held.Release();
    driver.join();

    ASSERT_NE(hDialog, nullptr) << "the dialog never showed";
    EXPECT_TRUE(bReached) << "the run never reached its first track";
    EXPECT_TRUE(bRepainted);
    EXPECT_TRUE(bAnswered);
    EXPECT_TRUE(bSameLook);
    EXPECT_TRUE(bBusyCursor);
    EXPECT_TRUE(bThrough) << "the commands given during the run were not all taken up";
    EXPECT_TRUE(bStayed);
    EXPECT_TRUE(bNoBox);
    EXPECT_EQ(held.m_nRuns, 1) << "a command taken during the run started another";
    // The run went on to its end as if nothing had been asked: its boxes in order, one at a
    // time, owned by the dialog, and the dialog still there until asked to end.
    EXPECT_EQ(notFound.strText, kNotFound);
    for (const CBox* pBox : {&notFound, &failed}) {
        EXPECT_TRUE(pBox->bShown);
        EXPECT_TRUE(pBox->bOwnedByDialog);
        EXPECT_TRUE(pBox->bDialogDisabled);
    }
    EXPECT_NE(failed.strText.find("перейти"), std::string::npos) << failed.strText;
    EXPECT_FALSE(::IsWindow(hDialog));
}

// The native dialog in this process, driven from a second thread the way the system would:
// the dialog's set-up, the boxes' caption, owner and text, the dialog staying usable, and a run
// that shows its progress and is stopped from the question that ending the dialog asks.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../../app/run_texts.h"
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
    const HWND hBox = WaitFor([&] { return FindThreadWindow(nThread, kTitle); });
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
    for (int i = 0; i < 600 && FindThreadWindow(nThread, kTitle) == nullptr; ++i) {
        ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
        for (int j = 0; j < 10 && FindThreadWindow(nThread, kTitle) == nullptr; ++j)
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
        if (const HWND hBox = FindThreadWindow(nThread, kTitle))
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
        hDialog = WaitFor([&] { return FindThreadWindow(nUiThread, kCaption); });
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

// The run held at a track opening (the first by default, and every one after it) until the test
// lets it go: a slow disk at will.
class CHeldRun final : public CForwardingFileSystem {
public:
    explicit CHeldRun(int nHoldFrom = 1) : m_nHoldFrom(nHoldFrom) {}
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        if (++m_nOpened >= m_nHoldFrom) {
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
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_bReached; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_bReleased = true;
        m_changed.notify_all();
    }
    std::atomic<int> m_nRuns = 0;

private:
    const int m_nHoldFrom;
    std::atomic<int> m_nOpened = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bReached = false;
    bool m_bReleased = false;
};

// The dialog's hint: its text static that is not the picture.
HWND Hint(HWND hDialog) {
    for (HWND hChild = ::GetWindow(hDialog, GW_CHILD); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        wchar_t szClass[16] = {};
        ::GetClassNameW(hChild, szClass, static_cast<int>(std::size(szClass)));
        if (std::wstring(szClass) == L"Static" &&
            (::GetWindowLongW(hChild, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP)
            return hChild;
    }
    return nullptr;
}

BOOL CALLBACK CountCaption(HWND hWnd, LPARAM lParam) {
    if (::IsWindowVisible(hWnd) && WindowText(hWnd) == kTitle) ++*reinterpret_cast<int*>(lParam);
    return TRUE;
}

// How many boxes of ours are up.
int BoxesUp(DWORD nThread) {
    int nBoxes = 0;
    ::EnumThreadWindows(nThread, &CountCaption, reinterpret_cast<LPARAM>(&nBoxes));
    return nBoxes;
}

// What the stop question looked like.
struct CQuestion {
    bool bShown = false;
    bool bOwnedByDialog = false;
    bool bStopIsDefault = false;
    std::string strText, strStop, strGoOn;
};

// Waits for the stop question, notes what it is, and answers it with a key (Enter or Esc) as the
// user would; returns once it is gone.
CQuestion AnswerQuestion(DWORD nThread, HWND hDialog, UINT nKey) {
    CQuestion question;
    const HWND hBox = WaitFor([&] { return FindThreadWindow(nThread, kTitle); });
    if (hBox == nullptr) return question;
    WaitUntil([&] { return ::IsWindowVisible(hBox); });
    question.bShown = true;
    question.bOwnedByDialog = ::GetWindow(hBox, GW_OWNER) == hDialog;
    question.strText = WideToUtf8(WindowText(::GetDlgItem(hBox, 0xFFFF)));
    question.strStop = WideToUtf8(WindowText(::GetDlgItem(hBox, IDOK)));
    question.strGoOn = WideToUtf8(WindowText(::GetDlgItem(hBox, IDCANCEL)));
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    question.bStopIsDefault = WaitUntil([&] {
        return ::GetGUIThreadInfo(nThread, &info) && info.hwndFocus == ::GetDlgItem(hBox, IDOK);
    });
    // The key goes where the focus is, through the box's own dialog keys.
    ::PostMessageW(::GetDlgItem(hBox, IDOK), WM_KEYDOWN, nKey, 0);
    WaitUntil([&] { return !::IsWindow(hBox); });
    return question;
}

void ExpectTheStopQuestion(const CQuestion& question) {
    EXPECT_TRUE(question.bShown);
    EXPECT_TRUE(question.bOwnedByDialog);
    EXPECT_TRUE(question.bStopIsDefault);
    EXPECT_EQ(question.strText, kTextStopQuestion);
    EXPECT_EQ(question.strStop, kTextStopAnswer);
    EXPECT_EQ(question.strGoOn, kTextGoOnAnswer);
}

// The ways to ask the dialog to end: Esc as a key, «Выход» clicked (as an accessibility action
// clicks it), the close box.
const std::function<void(HWND)> kEndRequests[] = {
    [](HWND hDialog) { ::PostMessageW(::GetDlgItem(hDialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); },
    [](HWND hDialog) { ::PostMessageW(::GetDlgItem(hDialog, IDCANCEL), BM_CLICK, 0, 0); },
    [](HWND hDialog) { ::PostMessageW(hDialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
};

}  // namespace

TEST(Win32Shell, DuringARunTheDialogShowsProgressAndAsksBeforeEnding) {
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
    bool bReached = false, bRepainted = false, bAnswered = false, bProgress = false;
    bool bLooksBusy = false, bBusyCursor = false, bThrough = false, bOneQuestion = false;
    bool bStayed = false, bNoBox = false, bHintBack = false;
    std::wstring strIdleHint;
    CQuestion questions[std::size(kEndRequests)], flooded;
    CBox notFound, failed;
    std::thread driver([&] {
        hDialog = WaitFor([&] { return FindThreadWindow(nUiThread, kCaption); });
        if (hDialog == nullptr) return;
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        WaitUntil([&] {
            return ::GetGUIThreadInfo(nUiThread, &info) &&
                   info.hwndFocus == ::GetDlgItem(hDialog, IDOK);
        });
        const std::string strIdle = SettledLook(hDialog);
        strIdleHint = WindowText(Hint(hDialog));

        ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
        bReached = held.WaitReached();
        // Mid-run: it repaints what is made invalid, and answers the system's liveness check.
        ::InvalidateRect(hDialog, nullptr, TRUE);
        bRepainted = WaitUntil([&] { return Drawn(hDialog); });
        DWORD_PTR nResult = 0;
        bAnswered = ::SendMessageTimeoutW(hDialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs,
                                          &nResult) != 0;
        // Where the hint stood, how far the run got (held at its first track: nothing yet).
        bProgress = WaitUntil(
            [&] { return WindowText(Hint(hDialog)) == Utf8ToWide(RunProgressText(0, 0)); });
        bLooksBusy = WaitUntil([&] { return SettledLook(hDialog) != strIdle; });
        SaveBmp(CaptureWindow(hDialog), ZT_SHOT_DIR L"/window-mid-run-win32.bmp");
        DWORD_PTR nCursor = FALSE;
        bBusyCursor =
            ::SendMessageTimeoutW(hDialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(hDialog),
                                  MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), SMTO_ABORTIFHUNG, kAnswerMs,
                                  &nCursor) != 0 &&
            nCursor == TRUE;
        // A second Enter, as a key and as a queued command, is dropped.
        ::PostMessageW(::GetDlgItem(hDialog, IDOK), WM_KEYDOWN, VK_RETURN, 0);
        ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
        bThrough = WaitForPostedMessages(hDialog);
        bNoBox = BoxesUp(nUiThread) == 0;
        // Each way of ending asks; Esc on the question goes on with the run.
        for (std::size_t i = 0; i < std::size(kEndRequests); ++i) {
            kEndRequests[i](hDialog);
            questions[i] = AnswerQuestion(nUiThread, hDialog, VK_ESCAPE);
        }
        // All of them at once, and more while the question is up: one question.
        for (const auto& request : kEndRequests) request(hDialog);
        ::PostMessageW(hDialog, WM_CLOSE, 0, 0);
        ::PostMessageW(hDialog, WM_COMMAND, IDCANCEL, 0);
        WaitFor([&] { return FindThreadWindow(nUiThread, kTitle); });
        for (const auto& request : kEndRequests) request(hDialog);
        WaitForPostedMessages(hDialog);
        bOneQuestion = BoxesUp(nUiThread) == 1;
        flooded = AnswerQuestion(nUiThread, hDialog, VK_ESCAPE);
        bStayed = ::IsWindow(hDialog) && ::IsWindowVisible(hDialog) && BoxesUp(nUiThread) == 0;

        held.Release();
        notFound = TakeBox(nUiThread, hDialog);
        failed = TakeBox(nUiThread, hDialog);
        bHintBack = WaitUntil([&] { return WindowText(Hint(hDialog)) == strIdleHint; });
        CloseAll(nUiThread, hDialog);
    });
    g_theApp.InitInstance();
    held.Release();
    driver.join();

    ASSERT_NE(hDialog, nullptr) << "the dialog never showed";
    EXPECT_TRUE(bReached) << "the run never reached its first track";
    EXPECT_TRUE(bRepainted);
    EXPECT_TRUE(bAnswered);
    EXPECT_TRUE(bProgress) << WideToUtf8(WindowText(Hint(hDialog)));
    EXPECT_TRUE(bLooksBusy);
    EXPECT_TRUE(bBusyCursor);
    EXPECT_TRUE(bThrough) << "the commands given during the run were not all taken up";
    EXPECT_TRUE(bNoBox);
    for (const CQuestion& question : questions) ExpectTheStopQuestion(question);
    EXPECT_TRUE(bOneQuestion);
    ExpectTheStopQuestion(flooded);
    EXPECT_TRUE(bStayed);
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
    EXPECT_TRUE(bHintBack) << "the hint did not come back after the run";
    EXPECT_FALSE(::IsWindow(hDialog));
}

namespace {

// The names a folder lists, in its listing's order, as a run takes them.
std::vector<std::string> Listing(const std::string& strDir, const std::string& strPattern,
                                 bool bFolders) {
    std::vector<std::string> names;
    SysError nError = 0;
    const auto pSearch =
        NativeFileSystem().FindFiles(strDir, strPattern, EReach::anywhere, &nError);
    while (pSearch && pSearch->FindNextFile()) {
        const std::string& strName = pSearch->GetFileName();
        if (strName != "." && strName != ".." && pSearch->IsDirectory() == bFolders)
            names.push_back(strName);
    }
    return names;
}

}  // namespace

TEST(Win32Shell, EnterOnTheQuestionStopsTheRunAtATrackBoundaryAndEnds) {
    CTempArchive archive;
    for (const char* pszAlbum : {"A", "B", "C"}) {
        archive.MakeDir(pszAlbum);
        for (int i = 1; i <= 4; ++i)
            archive.WriteFile(std::string(pszAlbum) + "/0" + std::to_string(i) + " - Song.mp3",
                              TrackBytes(1000));
    }
    g_theApp.m_hInstance = ::GetModuleHandleW(nullptr);
    g_theApp.m_strTitle = kTitle;
    CHeldRun held(3);  // two tracks open freely, the rest wait

    const DWORD nUiThread = ::GetCurrentThreadId();
    HWND hDialog = nullptr;
    bool bReached = false, bEnded = false;
    int nBoxesAfter = 0;
    CQuestion question;
    std::thread driver([&] {
        hDialog = WaitFor([&] { return FindThreadWindow(nUiThread, kCaption); });
        if (hDialog == nullptr) return;
        ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
        bReached = held.WaitReached();
        ::PostMessageW(hDialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        question = AnswerQuestion(nUiThread, hDialog, VK_RETURN);
        held.Release();
        // The dialog ends by itself; a box that shows meanwhile is counted and closed.
        bEnded = WaitUntil([&] {
            if (const HWND hBox = FindThreadWindow(nUiThread, kTitle)) {
                ++nBoxesAfter;
                ::PostMessageW(hBox, WM_COMMAND, IDOK, 0);
                WaitUntil([&] { return !::IsWindow(hBox); });
            }
            return !::IsWindow(hDialog);
        });
    });
    g_theApp.InitInstance();
    held.Release();
    driver.join();

    ASSERT_NE(hDialog, nullptr) << "the dialog never showed";
    EXPECT_TRUE(bReached);
    ExpectTheStopQuestion(question);
    EXPECT_TRUE(bEnded) << "the dialog did not end after the stop";
    EXPECT_EQ(nBoxesAfter, 0) << "a box was shown after the stop";
    // What the run left: tagged tracks first in listing order, untouched ones after.
    std::string strLeft;
    for (const std::string& strAlbum : Listing(".", "*", true))
        for (const std::string& strTrack : Listing(strAlbum, "*.mp3", false)) {
            const std::string strBytes = archive.ReadFile(strAlbum + "/" + strTrack);
            const bool bTagged = strBytes == Tagged(TrackBytes(1000), strTrack.substr(5, 4));
            EXPECT_TRUE(bTagged || strBytes == TrackBytes(1000)) << strAlbum << "/" << strTrack;
            strLeft += bTagged ? 'T' : '-';
        }
    EXPECT_EQ(strLeft.size(), 12u);
    EXPECT_EQ(strLeft.find("-T"), std::string::npos) << strLeft;
    EXPECT_NE(strLeft.back(), 'T') << "the run was not stopped: " << strLeft;
}

// The run may end while the question is up: its last box waits for the answer. Stop ends the
// program without it; go on shows it, and the dialog stays.
TEST(Win32Shell, ARunThatEndsWhileTheQuestionIsUpWaitsForTheAnswer) {
    for (const UINT nKey : {VK_RETURN, VK_ESCAPE}) {
        SCOPED_TRACE(nKey == VK_RETURN ? "Enter" : "Esc");
        CTempArchive archive;
        archive.MakeDir("A");
        archive.WriteFile("A/01 - Song.mp3", TrackBytes(1000));
        g_theApp.m_hInstance = ::GetModuleHandleW(nullptr);
        g_theApp.m_strTitle = kTitle;
        CHeldRun held;

        const DWORD nUiThread = ::GetCurrentThreadId();
        HWND hDialog = nullptr;
        bool bTagged = false, bStillOne = false, bEnded = false;
        CQuestion question;
        CBox done;
        std::thread driver([&] {
            hDialog = WaitFor([&] { return FindThreadWindow(nUiThread, kCaption); });
            if (hDialog == nullptr) return;
            ::PostMessageW(hDialog, WM_COMMAND, IDOK, 0);
            held.WaitReached();
            ::PostMessageW(hDialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            WaitFor([&] { return FindThreadWindow(nUiThread, kTitle); });
            held.Release();
            // The run holds the track open, and Windows lets no one read it meanwhile.
            bTagged = WaitUntil([&] {
                try {
                    return archive.ReadFile("A/01 - Song.mp3") == Tagged(TrackBytes(1000), "Song");
                } catch (const std::runtime_error&) {
                    return false;
                }
            });
            WaitForPostedMessages(hDialog);
            bStillOne = BoxesUp(nUiThread) == 1;
            question = AnswerQuestion(nUiThread, hDialog, nKey);
            if (nKey == VK_ESCAPE)
                done = TakeBox(nUiThread, hDialog);
            else
                bEnded = WaitUntil([&] { return !::IsWindow(hDialog); });
            CloseAll(nUiThread, hDialog);
        });
        g_theApp.InitInstance();
        held.Release();
        driver.join();

        ASSERT_NE(hDialog, nullptr) << "the dialog never showed";
        EXPECT_TRUE(bTagged);
        EXPECT_TRUE(bStillOne) << "a box of the run came over the question";
        ExpectTheStopQuestion(question);
        if (nKey == VK_RETURN) {
            EXPECT_TRUE(bEnded) << "the dialog did not end after the stop";
        } else {
            EXPECT_EQ(done.strText, kWritten);
            EXPECT_TRUE(done.bOwnedByDialog);
        }
    }
}

#include "tagger_dlg.h"

#include <future>
#include <utility>

#include "../../platform/win32/wide.h"
#include "../../res/resource.h"
#include "../../tagger/run_control.h"
#include "../../tagger/tagging.h"
#include "../icon_origin.h"
#include "../run_texts.h"
#include "answer_box.h"
#include "tagger_app.h"

// A message of the run on its way to the dialog's thread; the run waits for done.
struct CRunMessage {
    const std::string* pText;
    std::promise<void> done;
};

namespace {

// A message of the run for the user (lParam: its CRunMessage).
constexpr UINT WM_ZT_SHOW_MESSAGE = WM_APP + 1;
// The run has ended; its failure, if any, waits in m_failure.
constexpr UINT WM_ZT_RUN_ENDED = WM_APP + 2;

// The run's progress is read a few times a second: often enough to look alive, seldom enough
// for a screen reader to keep up.
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressMs = 250;

// Begins painting the window and ends it when it goes, which validates the update region.
class CPaintContext {
public:
    explicit CPaintContext(HWND hWnd) noexcept : m_hWnd(hWnd), m_hDC(::BeginPaint(hWnd, &m_ps)) {}
    CPaintContext(const CPaintContext&) = delete;
    CPaintContext& operator=(const CPaintContext&) = delete;
    ~CPaintContext() { ::EndPaint(m_hWnd, &m_ps); }
    HDC Get() const noexcept { return m_hDC; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};
    HDC m_hDC;
};

// Sets a flag for as long as it lives.
class CFlagScope {
public:
    explicit CFlagScope(bool& bFlag) noexcept : m_bFlag(bFlag) { m_bFlag = true; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;
    ~CFlagScope() { m_bFlag = false; }

private:
    bool& m_bFlag;
};

// The template's text static that is not the picture: the hint.
HWND FindHint(HWND hDialog) noexcept {
    for (HWND hChild = ::GetWindow(hDialog, GW_CHILD); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        wchar_t szClass[16] = {};
        ::GetClassNameW(hChild, szClass, static_cast<int>(std::size(szClass)));
        if (::lstrcmpiW(szClass, L"Static") == 0 &&
            (::GetWindowLongW(hChild, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP)
            return hChild;
    }
    return nullptr;
}

std::wstring ProgressText() {
    const SRunProgress progress = RunProgress();
    return Utf8ToWide(RunProgressText(progress.nTracks, progress.nAlbums));
}

}  // namespace

void PassRunMessage(HWND hDialog, const std::string& strText) {
    CRunMessage message{&strText, {}};
    const std::future<void> done = message.done.get_future();
    // The dialog cannot end during a run, so it is there to take the message; a full queue is
    // waited out.
    while (!::PostMessageW(hDialog, WM_ZT_SHOW_MESSAGE, 0, reinterpret_cast<LPARAM>(&message))) {
        if (!::IsWindow(hDialog)) return;
        ::Sleep(10);
    }
    done.wait();
}

CTaggerDlg::CTaggerDlg(HWND hParent)
    : CModalDialog(IDD_MAIN_DIALOG, hParent),
      m_hIcon(::LoadIconA(g_theApp.m_hInstance, MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

BOOL CTaggerDlg::OnInitDialog() {
    CModalDialog::OnInitDialog();
    // The one icon, loaded at the large size, serves for both.
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    m_hint.Attach(FindHint(m_hWnd));
    m_strHint = m_hint.Text();
    return TRUE;  // the focus goes to the first tab stop, the write-tags button
}

bool CTaggerDlg::OnPaint() {
    if (!::IsIconic(m_hWnd)) return false;
    const CPaintContext dc(m_hWnd);
    ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0);
    RECT rect{};
    ::GetClientRect(m_hWnd, &rect);
    const CIconOrigin origin =
        MinimizedIconOrigin(rect.right - rect.left, rect.bottom - rect.top,
                            ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
    ::DrawIcon(dc.Get(), origin.x, origin.y, m_hIcon);
    return true;
}

CTaggerDlg::~CTaggerDlg() {
    if (m_run.joinable()) m_run.join();
}

void CTaggerDlg::OnOK() {
    m_failure = nullptr;
    ClearStopRequest();
    // The figures start from nothing, not from the previous run's, before the run's thread does.
    ResetRunProgress();
    const HWND hWnd = m_hWnd;
    m_run = std::thread([this, hWnd] {
        try {
            TagArchive();
        } catch (...) {
            m_failure = std::current_exception();
        }
        // The dialog cannot be closed during the run, so it is there to hear of its end; a
        // full queue is waited out.
        while (!::PostMessageW(hWnd, WM_ZT_RUN_ENDED, 0, 0) && ::IsWindow(hWnd)) ::Sleep(10);
    });
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    m_hint.SetText(Utf8ToWide(RunProgressText(0, 0)));
    ::SetTimer(m_hWnd, kProgressTimer, kProgressMs, nullptr);
    m_taskbar.SetBusy(true);
}

void CTaggerDlg::OnEndWhileBusy() {
    // One question at a time, none over a box of the run, none once the answer was to stop.
    if (m_bAsking || m_bShowingBox || m_bEnding) return;
    bool bStop = false;
    try {
        const CFlagScope asking(m_bAsking);
        bStop = AskFirstOrSecond(m_hWnd, Utf8ToWide(kTextStopQuestion), g_theApp.m_strTitle,
                                 Utf8ToWide(kTextStopAnswer), Utf8ToWide(kTextGoOnAnswer));
    } catch (...) {
        // No question could be shown: the run goes on, and what waited for it goes ahead.
    }
    if (bStop) {
        m_bEnding = true;
        RequestStop();
    }
    // The run waits for its box, so at most one of the two is pending.
    if (m_pHeldMessage != nullptr) ShowRunMessage(*std::exchange(m_pHeldMessage, nullptr));
    if (std::exchange(m_bRunEndedMeanwhile, false)) OnRunEnded();
}

void CTaggerDlg::ShowRunMessage(CRunMessage& message) {
    // The run goes on once the box is closed, or the dialog could not show it.
    struct CRelease {
        CRunMessage& message;
        ~CRelease() { message.done.set_value(); }
    } release{message};
    // Stopped, the run tells nothing more, and what it told last the user has chosen to skip.
    if (m_bEnding) return;
    const CFlagScope showing(m_bShowingBox);
    g_theApp.DoMessageBox(*message.pText, MB_OK);
}

void CTaggerDlg::OnRunEnded() {
    if (m_bAsking) {
        m_bRunEndedMeanwhile = true;
        return;
    }
    m_run.join();
    ::KillTimer(m_hWnd, kProgressTimer);
    m_hint.SetText(m_strHint);
    m_taskbar.SetBusy(false);
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    if (m_bEnding) EndDialog(IDCANCEL);
    // A failure of the run is this command's failure, shown as any other.
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
}

INT_PTR CTaggerDlg::OnOtherMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) {
    if (nMessage == CTaskbarProgress::ButtonCreatedMessage()) {
        m_taskbar.OnButtonCreated(m_hWnd);
        return TRUE;
    }
    switch (nMessage) {
        case WM_ZT_SHOW_MESSAGE: {
            auto& message = *reinterpret_cast<CRunMessage*>(lParam);
            if (m_bAsking)
                m_pHeldMessage = &message;
            else
                ShowRunMessage(message);
            return TRUE;
        }
        case WM_ZT_RUN_ENDED:
            OnRunEnded();
            return TRUE;
        case WM_TIMER:
            if (wParam != kProgressTimer) return FALSE;
            m_hint.SetText(ProgressText());
            return TRUE;
        case WM_DESTROY:
            m_hint.Detach();
            return FALSE;
        default:
            return FALSE;
    }
}

#include "tagger_dlg.h"

#include <utility>

#include "../../res/resource.h"
#include "../../tagger/tagging.h"
#include "../icon_origin.h"
#include "tagger_app.h"

namespace {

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

}  // namespace

CTaggerDlg::CTaggerDlg(HWND hParent)
    : CModalDialog(IDD_MAIN_DIALOG, hParent),
      m_hIcon(::LoadIconA(g_theApp.m_hInstance, MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

BOOL CTaggerDlg::OnInitDialog() {
    CModalDialog::OnInitDialog();
    // The one icon, loaded at the large size, serves for both.
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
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

namespace {

// The run has ended; its failure, if any, waits in m_failure.
constexpr UINT WM_ZT_RUN_ENDED = WM_APP + 2;

}  // namespace

CTaggerDlg::~CTaggerDlg() {
    if (m_run.joinable()) m_run.join();
}

void CTaggerDlg::OnOK() {
    m_failure = nullptr;
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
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
}

INT_PTR CTaggerDlg::OnOtherMessage(UINT nMessage, WPARAM /*wParam*/, LPARAM lParam) {
    switch (nMessage) {
        case WM_ZT_SHOW_MESSAGE:
            g_theApp.DoMessageBox(*reinterpret_cast<const std::string*>(lParam), MB_OK);
            return TRUE;
        case WM_ZT_RUN_ENDED:
            m_run.join();
            ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
            // A failure of the run is this command's failure, shown as any other.
            if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
            return TRUE;
        default:
            return FALSE;
    }
}

#include "taskbar_progress.h"

UINT CTaskbarProgress::ButtonCreatedMessage() noexcept {
    static const UINT nMessage = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    return nMessage;
}

void CTaskbarProgress::OnButtonCreated(HWND hWnd) noexcept {
    m_hWnd = hWnd;
    ITaskbarList3* pTaskbar = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&pTaskbar))))
        return;
    m_pTaskbar.reset(pTaskbar);
    if (FAILED(m_pTaskbar->HrInit())) {
        m_pTaskbar.reset();
        return;
    }
    Show();  // a button made again mid-run shows the run at once
}

void CTaskbarProgress::SetBusy(bool bBusy) noexcept {
    m_bBusy = bBusy;
    Show();
}

void CTaskbarProgress::Show() noexcept {
    // The run's length is not known ahead (album folders are listed as it goes): busy, no value.
    if (m_pTaskbar)
        m_pTaskbar->SetProgressState(m_hWnd, m_bBusy ? TBPF_INDETERMINATE : TBPF_NOPROGRESS);
}

// The main dialog: picture, hint, the write-tags button and the exit button.
#pragma once

#include <exception>
#include <string>
#include <thread>

#include "modal_dialog.h"

// A message of the run for the user, handed from the run's thread (lParam: the text, UTF-8);
// sent, so that the run waits until the box is closed.
inline constexpr UINT WM_ZT_SHOW_MESSAGE = WM_APP + 1;

class CTaggerDlg : public CModalDialog {
public:
    explicit CTaggerDlg(HWND hParent = nullptr);
    CTaggerDlg(const CTaggerDlg&) = delete;
    CTaggerDlg& operator=(const CTaggerDlg&) = delete;
    ~CTaggerDlg() override;

protected:
    void DoDataExchange() override {}
    BOOL OnInitDialog() override;
    bool OnPaint() override;
    HICON OnQueryDragIcon() override { return m_hIcon; }
    // Starts the tagging run on a thread of its own, so that the dialog keeps drawing itself
    // and answering the system; the dialog stays open.
    void OnOK() override;
    bool IsBusy() const noexcept override { return m_run.joinable(); }
    INT_PTR OnOtherMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

private:
    HICON m_hIcon;  // borrowed from the resources: never destroyed
    std::thread m_run;
    std::exception_ptr m_failure;  // what ended the last run, for the dialog's thread
};

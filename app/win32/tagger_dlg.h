// The main dialog: picture, hint, the write-tags button and the exit button.
#pragma once

#include <exception>
#include <string>
#include <thread>

#include "live_text.h"
#include "modal_dialog.h"
#include "taskbar_progress.h"

struct CRunMessage;

// Shows a message of the run (UTF-8) from the run's thread: the dialog's thread shows it as its
// box, and the run waits until it is closed, or let go unshown once the user has stopped the run.
void PassRunMessage(HWND hDialog, const std::string& strText);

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
    // Starts the tagging run on a thread of its own, so that the dialog keeps drawing itself,
    // showing how far the run got and answering the system; the dialog stays open.
    void OnOK() override;
    bool IsBusy() const noexcept override { return m_run.joinable(); }
    // Esc, «Выход» or the close box during a run ask once whether to stop it and end.
    void OnEndWhileBusy() override;
    INT_PTR OnOtherMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowRunMessage(CRunMessage& message);
    void OnRunEnded();

    HICON m_hIcon;  // borrowed from the resources: never destroyed
    std::thread m_run;
    std::exception_ptr m_failure;  // what ended the last run, for the dialog's thread
    CLiveText m_hint;              // the hint, or the run's progress in its place
    std::wstring m_strHint;
    CTaskbarProgress m_taskbar;
    // While the stop question is up, the run's next box and its end wait for the answer.
    bool m_bAsking = false;
    CRunMessage* m_pHeldMessage = nullptr;
    bool m_bRunEndedMeanwhile = false;
    bool m_bShowingBox = false;  // a box of the run is up: Esc and the rest are that box's
    bool m_bEnding = false;      // the user stopped the run: the dialog ends with it
};

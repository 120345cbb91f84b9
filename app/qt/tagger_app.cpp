#include "tagger_app.h"

#include "../../platform/message.h"
#include "../app_paths.h"
#include "../dialog_template.h"
#include "gui_thread.h"
#include "help_launcher.h"
#include "message_box.h"
#include "tagger_dlg.h"

CTaggerApp g_theApp;

namespace {
constexpr const char* kTextHelpFailed = "Failed to launch help.";
}

void CTaggerApp::InitApplication(std::string_view strExePath, std::string_view strStartedAs) {
    // Started through a link, the boxes carry the link's name, the one the user knows.
    m_strTitle =
        ApplicationTitle(strStartedAs.empty() ? strExePath : strStartedAs, EPathStyle::posix);
    m_strHelpFilePath = ::HelpFilePath(strExePath, EPathStyle::posix);
    SetMessageHook(
        [this](const std::string& strText) { DoMessageBox(strText, QMessageBox::Warning); });
}

bool CTaggerApp::InitInstance() {
    CTaggerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The window is gone with the end of the modal run; nothing may find it as an owner.
    m_pMainWnd = nullptr;
    return false;
}

void CTaggerApp::OnHelp() {
    if (!LaunchHelp(m_strHelpFilePath, kMainDialogHelpContext)) {
        DoMessageBox(kTextHelpFailed, QMessageBox::Warning);
    }
}

void CTaggerApp::DoMessageBox(const std::string& strText, QMessageBox::Icon eIcon) const {
    // The run asks from its own thread and waits until the user has closed the box.
    CallOnGuiThread([&] {
        if (auto* pDlg = qobject_cast<CTaggerDlg*>(m_pMainWnd)) {
            if (!pDlg->MayShowRunBox(strText)) return;
        }
        ShowMessageBox(m_pMainWnd, m_strTitle, strText, eIcon);
    });
}

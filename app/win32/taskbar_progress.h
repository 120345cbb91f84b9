// The run shown on the window's taskbar button: busy while it works, plain afterwards. Where the
// shell has no such button or no such interface (older systems, Wine), nothing is shown.
#pragma once

#include <shobjidl.h>
#include <windows.h>

#include "com_ptr.h"

class CTaskbarProgress {
public:
    // The message the shell sends once the window's button exists (and again after the shell
    // restarts): the time to take the button.
    static UINT ButtonCreatedMessage() noexcept;
    void OnButtonCreated(HWND hWnd) noexcept;
    void SetBusy(bool bBusy) noexcept;

private:
    void Show() noexcept;

    HWND m_hWnd = nullptr;
    CComOwner<ITaskbarList3> m_pTaskbar;
    bool m_bBusy = false;
};

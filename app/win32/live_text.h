// A static control whose changes a screen reader reads out without the focus on it (a polite
// live region), for the run's progress where the dialog's hint stands.
#pragma once

#include <oleacc.h>
#include <windows.h>

#include <string>

#include "com_ptr.h"

class CLiveText {
public:
    // Takes hStatic as the live region; without the accessibility services its changes are
    // still announced as the window's name changes, as every text change is.
    void Attach(HWND hStatic) noexcept;
    // Before the control goes: the services keep what they were told of it until then.
    void Detach() noexcept;
    void SetText(const std::wstring& strText);
    std::wstring Text() const;

private:
    HWND m_hStatic = nullptr;
    CComOwner<IAccPropServices> m_pServices;
};

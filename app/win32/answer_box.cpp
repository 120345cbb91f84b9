#include "answer_box.h"

namespace {

// The answers for the box being made on this thread: a hook on window activation finds the box
// before it first shows and renames its buttons.
thread_local const std::wstring* t_pFirst = nullptr;
thread_local const std::wstring* t_pSecond = nullptr;
thread_local HHOOK t_hHook = nullptr;

LRESULT CALLBACK OnActivate(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_ACTIVATE && t_pFirst != nullptr) {
        const HWND hBox = reinterpret_cast<HWND>(wParam);
        ::SetDlgItemTextW(hBox, IDOK, t_pFirst->c_str());
        ::SetDlgItemTextW(hBox, IDCANCEL, t_pSecond->c_str());
        t_pFirst = t_pSecond = nullptr;  // the box's own later activations stay as they are
    }
    return ::CallNextHookEx(t_hHook, nCode, wParam, lParam);
}

// The hook while the box is made and shown.
class CActivationHook {
public:
    CActivationHook(const std::wstring& strFirst, const std::wstring& strSecond) noexcept {
        t_pFirst = &strFirst;
        t_pSecond = &strSecond;
        t_hHook = ::SetWindowsHookExW(WH_CBT, &OnActivate, nullptr, ::GetCurrentThreadId());
    }
    CActivationHook(const CActivationHook&) = delete;
    CActivationHook& operator=(const CActivationHook&) = delete;
    ~CActivationHook() {
        if (t_hHook != nullptr) ::UnhookWindowsHookEx(t_hHook);
        t_hHook = nullptr;
        t_pFirst = t_pSecond = nullptr;
    }
};

}  // namespace

bool AskFirstOrSecond(HWND hOwner, const std::wstring& strText, const std::wstring& strCaption,
                      const std::wstring& strFirst, const std::wstring& strSecond) {
    const CActivationHook hook(strFirst, strSecond);
    return ::MessageBoxW(hOwner, strText.c_str(), strCaption.c_str(),
                         MB_OKCANCEL | MB_DEFBUTTON1 | MB_ICONQUESTION) == IDOK;
}

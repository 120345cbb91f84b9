/*
 * Marks a static control as a polite live region through the accessibility property services and
 * announces each real change of its text; the services are kept only while that mark is set.
 */
#include "live_text.h"

#include <initguid.h>

namespace {

// The live-setting property of the UI Automation annotations, and its "polite" value.
DEFINE_GUID(kLiveSettingProperty, 0xc12bcd8e, 0x2a8e, 0x4950, 0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d,
            0x58, 0xeb);
constexpr LONG kPolite = 1;

}  // namespace

void CLiveText::Attach(HWND hStatic) noexcept {
    m_hStatic = hStatic;
    IAccPropServices* pServices = nullptr;
    // Without the services the text still changes, only unmarked.
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAccPropServices, reinterpret_cast<void**>(&pServices))))
        return;
    m_pServices.reset(pServices);
    VARIANT value{};
    value.vt = VT_I4;
    value.lVal = kPolite;
    // A failed mark drops the services, so Detach has nothing to clear.
    if (FAILED(m_pServices->SetHwndProp(hStatic, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                        kLiveSettingProperty, value)))
        m_pServices.reset();
}

void CLiveText::Detach() noexcept {
    if (m_pServices) {
        MSAAPROPID property = kLiveSettingProperty;
        m_pServices->ClearHwndProps(m_hStatic, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                    &property, 1);
    }
    m_pServices.reset();
    m_hStatic = nullptr;
}

void CLiveText::SetText(const std::wstring& strText) {
    // Equal text is neither written nor announced, so repeated identical progress stays silent.
    if (m_hStatic == nullptr || Text() == strText) return;
    ::SetWindowTextW(m_hStatic, strText.c_str());
    ::NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, m_hStatic, OBJID_CLIENT, CHILDID_SELF);
}

std::wstring CLiveText::Text() const {
    // One more character for the terminator; the resize keeps only the characters copied, e.g. 5
    // of a buffer of 6.
    std::wstring strText(static_cast<std::size_t>(::GetWindowTextLengthW(m_hStatic)) + 1, L'\0');
    strText.resize(static_cast<std::size_t>(
        ::GetWindowTextW(m_hStatic, strText.data(), static_cast<int>(strText.size()))));
    return strText;
}

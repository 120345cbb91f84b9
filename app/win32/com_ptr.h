// Ownership of a COM interface pointer: released when its owner goes.
#pragma once

#include <unknwn.h>

#include <memory>

struct SComRelease {
    void operator()(IUnknown* pObject) const noexcept { pObject->Release(); }
};
template <class T>
using CComOwner = std::unique_ptr<T, SComRelease>;

// The thread's COM apartment for as long as it lives, where one could be entered.
class CComApartment {
public:
    CComApartment() noexcept
        : m_bEntered(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;
    ~CComApartment() {
        if (m_bEntered) ::CoUninitialize();
    }

private:
    bool m_bEntered;
};

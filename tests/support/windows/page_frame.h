/*
 * The property frame's side of the page protocol, for tests that drive an
 * IPropertyPage themselves (Wine's OleCreatePropertyFrame never calls Apply):
 * a page site that records every status change, and a hidden top-level window
 * to hold the page's dialog.
 *
 *   TestPageSite site;
 *   ParentWindow parent;
 *   page->SetPageSite(&site);
 *   page->Activate(parent.Get(), &rect, FALSE);
 *   EXPECT_EQ(site.statusChanges, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY}));
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_PAGE_FRAME_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_PAGE_FRAME_H

#include <windows.h>
#include <ocidl.h>

#include <vector>

namespace orvane_test {

// Lives on the test's stack; counts references, records OnStatusChange.
class TestPageSite : public IPropertyPageSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
    STDMETHODIMP OnStatusChange(DWORD dwFlags) override
    {
        statusChanges.push_back(dwFlags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

    // References beyond the test's own.
    ULONG References() const { return m_cRef - 1; }
    std::vector<DWORD> statusChanges;

private:
    ULONG m_cRef = 1;
};

// A hidden top-level window the page's dialog lives in, as in a property frame.
class ParentWindow {
public:
    ParentWindow()
        : m_hwnd(CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 600, 400,
                                 nullptr, nullptr, nullptr, nullptr))
    {
    }
    ~ParentWindow() { DestroyWindow(m_hwnd); }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;
    HWND Get() const { return m_hwnd; }

private:
    HWND m_hwnd;
};

}  // namespace orvane_test

#endif

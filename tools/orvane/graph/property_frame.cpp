/*
 * The property frame whose pages apply under Wine too, see property_frame.h.
 */
#include "tools/orvane/graph/property_frame.h"

#include "tools/host/adopt_reference.h"

#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>
#include <wrl/client.h>

#include <memory>
#include <new>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// IUnknown of an object that answers one interface besides IUnknown. Made
// with one reference, which its creator takes over.
template <typename Interface>
class SingleInterfaceObject : public Interface {
public:
    explicit SingleInterfaceObject(REFIID iid) : m_iid(iid) {}
    SingleInterfaceObject(const SingleInterfaceObject&) = delete;
    SingleInterfaceObject& operator=(const SingleInterfaceObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, m_iid)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

protected:
    virtual ~SingleInterfaceObject() = default;

private:
    const IID m_iid;
    LONG m_references = 1;
};

// The site the real page gets: the frame's own, and a word to the sheet
// when the page reports itself dirty, which Wine's site does not pass on.
// Holds nothing of the page, so the page's reference to it makes no cycle.
class ForwardingSite final : public SingleInterfaceObject<IPropertyPageSite> {
public:
    ForwardingSite() : SingleInterfaceObject(IID_IPropertyPageSite) {}

    void SetFrameSite(IPropertyPageSite* site) { m_pFrameSite = site; }
    // The window the page is active in (the sheet's page dialog, a child of
    // the sheet), or null.
    void SetPageParent(HWND parent) { m_parent = parent; }

    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        const HRESULT hr = m_pFrameSite ? m_pFrameSite->OnStatusChange(flags) : E_UNEXPECTED;
        // Enables the sheet's Apply; on Windows the frame's site has done so already.
        if ((flags & PROPPAGESTATUS_DIRTY) && m_parent)
            SendMessageW(GetAncestor(m_parent, GA_PARENT), PSM_CHANGED, reinterpret_cast<WPARAM>(m_parent), 0);
        return hr;
    }
    STDMETHODIMP GetLocaleID(LCID* locale) override
    {
        return m_pFrameSite ? m_pFrameSite->GetLocaleID(locale) : E_UNEXPECTED;
    }
    STDMETHODIMP GetPageContainer(IUnknown** container) override
    {
        return m_pFrameSite ? m_pFrameSite->GetPageContainer(container) : E_UNEXPECTED;
    }
    STDMETHODIMP TranslateAccelerator(MSG* message) override
    {
        return m_pFrameSite ? m_pFrameSite->TranslateAccelerator(message) : E_UNEXPECTED;
    }

private:
    ComPtr<IPropertyPageSite> m_pFrameSite;
    HWND m_parent = nullptr;
};

// The page as the frame sees it: the real page, method for method, that
// also applies itself on the sheet's PSN_APPLY while it is active.
class ApplyingPage final : public SingleInterfaceObject<IPropertyPage> {
public:
    ApplyingPage(ComPtr<IPropertyPage> page, ComPtr<ForwardingSite> site)
        : SingleInterfaceObject(IID_IPropertyPage), m_page(std::move(page)), m_site(std::move(site))
    {
    }

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override
    {
        if (!site) {
            const HRESULT hr = m_page->SetPageSite(nullptr);
            m_site->SetFrameSite(nullptr);
            return hr;
        }
        m_site->SetFrameSite(site);
        return m_page->SetPageSite(m_site.Get());
    }
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override
    {
        StartWatching(parent);
        const HRESULT hr = m_page->Activate(parent, rect, modal);
        if (FAILED(hr)) StopWatching();
        return hr;
    }
    STDMETHODIMP Deactivate() override
    {
        const HRESULT hr = m_page->Deactivate();
        StopWatching();
        return hr;
    }
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override { return m_page->GetPageInfo(info); }
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override { return m_page->SetObjects(count, objects); }
    STDMETHODIMP Show(UINT show) override { return m_page->Show(show); }
    STDMETHODIMP Move(LPCRECT rect) override { return m_page->Move(rect); }
    STDMETHODIMP IsPageDirty() override { return m_page->IsPageDirty(); }
    STDMETHODIMP Apply() override { return m_page->Apply(); }
    STDMETHODIMP Help(LPCOLESTR folder) override { return m_page->Help(folder); }
    STDMETHODIMP TranslateAccelerator(MSG* message) override { return m_page->TranslateAccelerator(message); }

private:
    ~ApplyingPage() override { StopWatching(); }

    void StartWatching(HWND parent)
    {
        StopWatching();
        if (!SetWindowSubclass(parent, ParentProcedure, reinterpret_cast<UINT_PTR>(this),
                               reinterpret_cast<DWORD_PTR>(this)))
            return;
        m_parent = parent;
        m_site->SetPageParent(parent);
    }
    void StopWatching()
    {
        if (!m_parent) return;
        RemoveWindowSubclass(m_parent, ParentProcedure, reinterpret_cast<UINT_PTR>(this));
        m_parent = nullptr;
        m_site->SetPageParent(nullptr);
    }

    static LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                            DWORD_PTR data)
    {
        auto* self = reinterpret_cast<ApplyingPage*>(data);
        if (message == WM_NOTIFY) {
            // The sheet's Apply or OK. On Windows the frame's own Apply comes
            // next and finds the page clean: a clean page's Apply does nothing.
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header->code == static_cast<UINT>(PSN_APPLY) && header->hwndFrom == GetAncestor(window, GA_PARENT))
                self->m_page->Apply();
        }
        if (message == WM_NCDESTROY) self->StopWatching();
        return DefSubclassProc(window, message, wparam, lparam);
    }

    const ComPtr<IPropertyPage> m_page;
    const ComPtr<ForwardingSite> m_site;
    HWND m_parent = nullptr;  // subclassed while the page is active
};

// Makes the real page of one class and hands it out wrapped.
class ApplyingPageFactory final : public SingleInterfaceObject<IClassFactory> {
public:
    explicit ApplyingPageFactory(const CLSID& page) : SingleInterfaceObject(IID_IClassFactory), m_page(page) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        ComPtr<IPropertyPage> page;
        HRESULT hr = CoCreateInstance(m_page, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                      reinterpret_cast<void**>(page.GetAddressOf()));
        if (FAILED(hr)) return hr;
        ComPtr<ForwardingSite> site = AdoptReference(new (std::nothrow) ForwardingSite);
        if (!site) return E_OUTOFMEMORY;
        ComPtr<ApplyingPage> wrapper = AdoptReference(new (std::nothrow) ApplyingPage(page, site));
        if (!wrapper) return E_OUTOFMEMORY;
        return wrapper->QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    const CLSID m_page;
};

// The wrapping class of one page, offered to this process under a class id
// of its own for the object's lifetime.
class OfferedPageClass {
public:
    explicit OfferedPageClass(const CLSID& page)
    {
        m_result = CoCreateGuid(&m_id);
        if (FAILED(m_result)) return;
        ComPtr<IClassFactory> factory = AdoptReference<IClassFactory>(new (std::nothrow) ApplyingPageFactory(page));
        if (!factory) {
            m_result = E_OUTOFMEMORY;
            return;
        }
        m_result = CoRegisterClassObject(m_id, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    OfferedPageClass(const OfferedPageClass&) = delete;
    OfferedPageClass& operator=(const OfferedPageClass&) = delete;
    ~OfferedPageClass()
    {
        if (m_cookie) CoRevokeClassObject(m_cookie);
    }

    HRESULT Result() const { return m_result; }
    const CLSID& Id() const { return m_id; }

private:
    CLSID m_id = {};
    DWORD m_cookie = 0;
    HRESULT m_result = E_FAIL;
};

}  // namespace

HRESULT OpenPropertyFrame(HWND owner, int x, int y, const wchar_t* caption, IUnknown* object, const CAUUID& pages)
{
    std::vector<std::unique_ptr<OfferedPageClass>> offered;
    std::vector<CLSID> ids;
    for (ULONG i = 0; i < pages.cElems; ++i) {
        offered.push_back(std::make_unique<OfferedPageClass>(pages.pElems[i]));
        if (FAILED(offered.back()->Result())) return offered.back()->Result();
        ids.push_back(offered.back()->Id());
    }
    IUnknown* objects[] = {object};
    return OleCreatePropertyFrame(owner, x, y, caption, 1, objects, static_cast<ULONG>(ids.size()), ids.data(),
                                  GetUserDefaultLCID(), 0, nullptr);
}

/*
 * CClassFactory, DllGetClassObject, DllCanUnloadNow and DllInitClasses: what
 * the kit does with the module's g_Templates table.
 */
#include "kit/class_factory.h"

#include "kit/dll_entry.h"

#include <new>

volatile LONG CClassFactory::m_cLocked = 0;

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(nullptr), m_pTemplate(pTemplate), m_cRef(0)
{
}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) delete this;
    return static_cast<ULONG>(ref);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object can only hand its outer object the inner IUnknown.
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;

    HRESULT hr = S_OK;
    CUnknown* pObject = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (!pObject) return FAILED(hr) ? hr : E_OUTOFMEMORY;

    // The reference taken here destroys the object when it is released below,
    // unless the creation failed and QueryInterface handed none out.
    pObject->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) hr = pObject->NonDelegatingQueryInterface(riid, ppv);
    pObject->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock)
{
    if (fLock) {
        InterlockedIncrement(&m_cLocked);
        return S_OK;
    }
    // An unbalanced unlock must not drive the count below zero, where a later
    // client's lock would no longer keep the module loaded.
    LONG locks = m_cLocked;
    while (locks > 0) {
        LONG seen = InterlockedCompareExchange(&m_cLocked, locks - 1, locks);
        if (seen == locks) break;
        locks = seen;
    }
    return S_OK;
}

void DllInitClasses(BOOL bLoading)
{
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& entry = g_Templates[i];
        if (entry.m_lpfnInit) entry.m_lpfnInit(bLoading, entry.m_ClsID);
    }
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv)
{
    if (!pv) return E_POINTER;
    *pv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;

    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate* pTemplate = &g_Templates[i];
        if (!pTemplate->IsClassID(rClsID)) continue;
        CClassFactory* pFactory = new (std::nothrow) CClassFactory(pTemplate);
        if (!pFactory) return E_OUTOFMEMORY;
        pFactory->AddRef();
        *pv = static_cast<IClassFactory*>(pFactory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
    return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

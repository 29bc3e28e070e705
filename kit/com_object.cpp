// CBaseObject, CUnknown and GetInterface.
#include "kit/com_object.h"

volatile LONG CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(LPCTSTR)
{
    InterlockedIncrement(&m_cObjects);
}

CBaseObject::~CBaseObject()
{
    InterlockedDecrement(&m_cObjects);
}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk)
    : CBaseObject(pName),
      m_cRef(0),
      // Not aggregated: the controlling IUnknown is our own non-delegating one,
      // which has the layout of an IUnknown.
      m_pUnknown(pUnk ? pUnk : reinterpret_cast<LPUNKNOWN>(static_cast<PNDUNKNOWN>(this)))
{
}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(reinterpret_cast<LPUNKNOWN>(static_cast<PNDUNKNOWN>(this)), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef()
{
    LONG ref = InterlockedIncrement(&m_cRef);
    return ref > 1 ? static_cast<ULONG>(ref) : 1;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease()
{
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) {
        // Guard against a Release from the destructor (an inner object that
        // releases an interface of ours) destroying us twice.
        m_cRef++;
        delete this;
        return 0;
    }
    return ref > 1 ? static_cast<ULONG>(ref) : 1;
}

STDAPI GetInterface(LPUNKNOWN pUnk, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}

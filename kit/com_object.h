/*
 * The COM object foundation of the kit: the module's live-object count
 * (CBaseObject), the non-delegating IUnknown with aggregation (CUnknown),
 * DECLARE_IUNKNOWN forwarding for the interfaces an object adds, and
 * GetInterface, which hands out an interface with one reference.
 */
#ifndef ORVANE_KIT_COM_OBJECT_H
#define ORVANE_KIT_COM_OBJECT_H

#include <windows.h>
#include <unknwn.h>

#undef INTERFACE
#define INTERFACE INonDelegatingUnknown
// The object's own IUnknown, which an aggregating outer object calls; every
// other interface of the object forwards to the controlling IUnknown.
DECLARE_INTERFACE(INonDelegatingUnknown)
{
    STDMETHOD(NonDelegatingQueryInterface)(THIS_ REFIID riid, void** ppv) PURE;
    STDMETHOD_(ULONG, NonDelegatingAddRef)(THIS) PURE;
    STDMETHOD_(ULONG, NonDelegatingRelease)(THIS) PURE;
};
#undef INTERFACE
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts every object of the module from construction to destruction, so
// DllCanUnloadNow knows whether the module may go.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject();

    static LONG ObjectsActive() { return m_cObjects; }

private:
    static volatile LONG m_cObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // pUnk is the controlling object when aggregated; null means this object.
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    virtual ~CUnknown() {}

    // The controlling IUnknown: the outer object's, or our own non-delegating one.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    // Destroys the object on the last release.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    const LPUNKNOWN m_pUnknown;
};

// Stores pUnk through ppv with one reference (AddRef reaches the controlling
// IUnknown); S_OK, or E_POINTER for a null ppv.
STDAPI GetInterface(LPUNKNOWN pUnk, void** ppv);

// The IUnknown of an interface an object adds, forwarded to its controlling
// IUnknown so the object can be aggregated.
#define DECLARE_IUNKNOWN                                                                   \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                          \
    {                                                                                      \
        return GetOwner()->QueryInterface(riid, ppv);                                      \
    }                                                                                      \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

#endif

/*
 * The module's class factories: the table of classes a module serves
 * (CFactoryTemplate, supplied by the module as g_Templates/g_cTemplates), the
 * class factory object bound to one entry (CClassFactory), and the two COM
 * server exports built on them, DllGetClassObject and DllCanUnloadNow.
 */
#ifndef ORVANE_KIT_CLASS_FACTORY_H
#define ORVANE_KIT_CLASS_FACTORY_H

#include <windows.h>
#include <unknwn.h>

#include "kit/com_object.h"
#include "kit/setup_data.h"

// Creation function of a class: builds an object controlled by pUnkOuter (null
// when not aggregated). On failure it returns null or stores a failure in *phr
// (an object returned with a failure is destroyed again by the factory).
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);

// Optional per-class hook, called when the module is attached (TRUE) and
// detached (FALSE) with the class's identifier.
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// One class the module serves. Plain data, so the module can write its table
// as an aggregate initialiser.
class CFactoryTemplate {
public:
    const WCHAR* m_Name;                              // display name, written to the registry
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;                       // or null
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;  // filter mapper data, or null for a plain COM class

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// Supplied by the module: its classes, walked in order by class lookup,
// registration and unregistration.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The class factory of one table entry. It counts as a live object of the
// module, so DllCanUnloadNow keeps the module while a factory is held.
class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // Aggregation only with IID_IUnknown; an object without riid is destroyed again.
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    // TRUE while any client holds a LockServer(TRUE).
    static BOOL IsLocked() { return m_cLocked > 0; }

private:
    const CFactoryTemplate* const m_pTemplate;
    volatile LONG m_cRef;
    static volatile LONG m_cLocked;
};

#endif

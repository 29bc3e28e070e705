// CEnumPins: a filter's pins in the order of GetPin.
#include "kit/enum_pins.h"

#include <vfwmsgs.h>

#include <new>

#include "kit/base_filter.h"
#include "kit/base_pin.h"
#include "kit/enum_steps.h"

// Walks a filter's pins by index, against a pin count and pin version recorded at construction or
// copied from the enumerator being cloned. Next and Skip run through the shared kit_enum steps,
// which refuse to move once the filter's version differs from the recorded one. Reset records both
// values afresh and returns to the first pin. The filter is referenced for the enumerator's whole
// life.
CEnumPins::CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins)
    : CUnknown(TEXT("pin enumerator"), nullptr),
      m_pFilter(pFilter),
      m_Position(pEnumPins ? pEnumPins->m_Position : 0),
      m_PinCount(pEnumPins ? pEnumPins->m_PinCount : pFilter->GetPinCount()),
      m_Version(pEnumPins ? pEnumPins->m_Version : pFilter->GetPinVersion())
{
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins()
{
    m_pFilter->Release();
}

STDMETHODIMP CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IEnumPins)) return GetInterface(static_cast<IEnumPins*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumPins::OutOfSync() const
{
    return m_pFilter->GetPinVersion() != m_Version;
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    auto fetch = [this](int position, IPin** ppPin) {
        // The recorded count is tested first, so GetPin is not called for a position at or past
        // it. A null pin also ends the list.
        CBasePin* pin = position < m_PinCount ? m_pFilter->GetPin(position) : nullptr;
        if (!pin) return false;
        *ppPin = pin;
        (*ppPin)->AddRef();
        return true;
    };
    return kit_enum::Next(cPins, ppPins, pcFetched, OutOfSync(), m_Position, fetch);
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    // Only the recorded count decides here; no pin is fetched. With three pins and position 1,
    // skipping two gives S_OK at position 3, while skipping three gives S_FALSE, also at position
    // 3.
    return kit_enum::Skip(cPins, OutOfSync(), m_Position, [this](int position) { return position < m_PinCount; });
}

STDMETHODIMP CEnumPins::Reset()
{
    m_Position = 0;
    // Count and version must be renewed together: a new version with the old count would pass
    // OutOfSync yet walk the wrong range.
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    CEnumPins* pEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
    if (!pEnum) return E_OUTOFMEMORY;
    // The query raises the clone's count from zero to one, and that reference passes to the
    // caller.
    return pEnum->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}

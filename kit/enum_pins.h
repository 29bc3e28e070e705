/*
 * CEnumPins: IEnumPins over a CBaseFilter's pins (GetPinCount, GetPin). When
 * the filter's pin version changes, Next, Skip and Clone answer
 * VFW_E_ENUM_OUT_OF_SYNC until Reset. The enumerator holds a reference to the
 * filter.
 */
#ifndef ORVANE_KIT_ENUM_PINS_H
#define ORVANE_KIT_ENUM_PINS_H

#include <windows.h>
#include <strmif.h>

#include "kit/com_object.h"

class CBaseFilter;

class CEnumPins : public CUnknown, public IEnumPins {
public:
    // Starts at the beginning, or where pEnumPins (a clone's source) stands.
    CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins);
    ~CEnumPins() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    bool OutOfSync() const;

    CBaseFilter* const m_pFilter;  // counted
    int m_Position;
    int m_PinCount;
    LONG m_Version;
};

#endif

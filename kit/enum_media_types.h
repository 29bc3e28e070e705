/*
 * CEnumMediaTypes: IEnumMediaTypes over a pin's own types (CBasePin::GetMediaType).
 * Each position asks the pin anew with a freshly initialised type, and the
 * list ends at the first answer other than S_OK. When the pin's type version
 * changes, Next, Skip and Clone answer VFW_E_ENUM_OUT_OF_SYNC until Reset.
 * The enumerator holds a reference to the pin (and so to its filter).
 */
#ifndef ORVANE_KIT_ENUM_MEDIA_TYPES_H
#define ORVANE_KIT_ENUM_MEDIA_TYPES_H

#include <windows.h>
#include <strmif.h>

#include "kit/com_object.h"

class CBasePin;

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    // Starts at the beginning, or where pEnumMediaTypes (a clone's source) stands.
    CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes);
    ~CEnumMediaTypes() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    bool OutOfSync() const;

    CBasePin* const m_pPin;  // counted
    int m_Position;
    LONG m_Version;
};

#endif

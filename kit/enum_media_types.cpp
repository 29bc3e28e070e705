// CEnumMediaTypes: a pin's own media types, one GetMediaType call per position.
#include "kit/enum_media_types.h"

#include <vfwmsgs.h>

#include <climits>
#include <new>

#include "kit/base_pin.h"
#include "kit/enum_steps.h"

// Walks the media types a pin offers, asking the pin for one position at a time and keeping only a
// position and the pin's type version as its own state. Next and Skip pass both to the shared
// kit_enum steps, with a lambda that asks the pin what stands at a position. A version that no
// longer matches stops Next, Skip and Clone; Reset takes the current version and starts over. The
// constructor's AddRef on the pin is paired with the destructor's Release.
CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes)
    : CUnknown(TEXT("media type enumerator"), nullptr),
      m_pPin(pPin),
      m_Position(pEnumMediaTypes ? pEnumMediaTypes->m_Position : 0),
      m_Version(pEnumMediaTypes ? pEnumMediaTypes->m_Version : pPin->GetMediaTypeVersion())
{
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    m_pPin->Release();
}

STDMETHODIMP CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IEnumMediaTypes)) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumMediaTypes::OutOfSync() const
{
    return m_pPin->GetMediaTypeVersion() != m_Version;
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched)
{
    auto fetch = [this](int position, AM_MEDIA_TYPE** ppRecord) {
        CMediaType type;
        // INT_MAX ends the list before kit_enum::Next can increment the position past the range of
        // int.
        if (position == INT_MAX || m_pPin->GetMediaType(position, &type) != S_OK) return false;
        AM_MEDIA_TYPE* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (!record) return false;
        // The record takes over the format block and pUnk of the local type.
        *record = type;
        // Without these three lines the local type and the caller's record would both hold the
        // same format block and pUnk when the local goes out of scope.
        type.pbFormat = nullptr;
        type.cbFormat = 0;
        type.pUnk = nullptr;
        *ppRecord = record;
        return true;
    };
    // The position goes in by reference and moves with each item handed out. With three types,
    // position 1 and a request for five, positions 1 and 2 are delivered, position 3 fails, and
    // the caller gets S_FALSE, a count of 2 and position 3.
    return kit_enum::Next(cMediaTypes, ppMediaTypes, pcFetched, OutOfSync(), m_Position, fetch);
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    // The pin is asked at each position, so skipping past the list's end is noticed.
    return kit_enum::Skip(cMediaTypes, OutOfSync(), m_Position, [this](int position) {
        CMediaType type;
        return position != INT_MAX && m_pPin->GetMediaType(position, &type) == S_OK;
    });
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    CEnumMediaTypes* pEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    if (!pEnum) return E_OUTOFMEMORY;
    // A new object starts with a count of zero, so this query gives the clone its first reference,
    // which the caller owns.
    return pEnum->NonDelegatingQueryInterface(IID_IEnumMediaTypes, reinterpret_cast<void**>(ppEnum));
}

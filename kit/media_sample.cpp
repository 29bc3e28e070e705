// CMediaSample: a buffer of an allocator and the properties it carries.
#include "kit/media_sample.h"

#include <cstddef>
#include <uuids.h>
#include <vfwmsgs.h>

#include "kit/media_type.h"

CMediaSample::CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer)
    : m_pAllocator(pAllocator),
      m_pBuffer(pBuffer),
      m_cbBuffer(cbBuffer),
      m_cRef(0),
      m_dwFlags(0),
      m_dwTypeSpecificFlags(0),
      m_dwStreamId(AM_STREAM_MEDIA),
      m_lActual(cbBuffer),
      m_Start(0),
      m_End(0),
      m_bMediaTimeValid(false),
      m_MediaStart(0),
      m_MediaEnd(0),
      m_pMediaType(nullptr)
{
}

CMediaSample::~CMediaSample()
{
    DeleteMediaType(m_pMediaType);
}

// Returns the sample to its freshly built state so the next user inherits nothing. The old time
// values stay in their fields, but GetTime and GetMediaTime refuse them once the valid marks are
// gone. The valid length goes back to the full buffer size.
void CMediaSample::ClearProperties()
{
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    m_lActual = m_cbBuffer;
    m_bMediaTimeValid = false;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // One pointer serves all three identifiers, because IMediaSample2 derives from IMediaSample,
    // which derives from IUnknown.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IMediaSample2)) {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CMediaSample::Release()
{
    // The decision rests on the value the decrement returned, not on a second read of m_cRef, so
    // only one of several releasing threads can see zero.
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) {
        // The last holder is done: nobody else can touch the sample now.
        ClearProperties();
        // May free this sample (a decommitted allocator whose last sample
        // this was): nothing of ours is touched after it.
        m_pAllocator->ReleaseBuffer(this);
        return 0;
    }
    return static_cast<ULONG>(ref);
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(long) CMediaSample::GetSize()
{
    return m_cbBuffer;
}

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd) return E_POINTER;
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_Start;
    // A start without a stop still succeeds, with a stop one unit later: a start of 1000 yields
    // 1000 to 1001 and VFW_S_NO_STOP_TIME.
    if (!(m_dwFlags & AM_SAMPLE_STOPVALID)) {
        *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_End;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (!pTimeStart) {
        // A null start drops both times, whatever pTimeEnd holds.
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        return S_OK;
    }
    m_Start = *pTimeStart;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    if (pTimeEnd) {
        m_End = *pTimeEnd;
        m_dwFlags |= AM_SAMPLE_STOPVALID;
    } else {
        // Clears the mark a previous call may have left; otherwise GetTime would pair the new
        // start with the old stop.
        m_dwFlags &= ~AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint()
{
    return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    m_dwFlags = bIsSyncPoint ? (m_dwFlags | AM_SAMPLE_SPLICEPOINT) : (m_dwFlags & ~AM_SAMPLE_SPLICEPOINT);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll()
{
    return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    m_dwFlags = bIsPreroll ? (m_dwFlags | AM_SAMPLE_PREROLL) : (m_dwFlags & ~AM_SAMPLE_PREROLL);
    return S_OK;
}

STDMETHODIMP_(long) CMediaSample::GetActualDataLength()
{
    return m_lActual;
}

STDMETHODIMP CMediaSample::SetActualDataLength(long lLen)
{
    if (lLen < 0) return E_INVALIDARG;
    // The full buffer size is allowed: for a buffer of 4096 bytes, 4096 is accepted and 4097 is
    // refused.
    if (lLen > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_lActual = lLen;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (!ppMediaType) return E_POINTER;
    *ppMediaType = nullptr;
    // S_FALSE tells the caller that the sample carries no type of its own; otherwise the caller
    // receives a separate copy to free.
    if (!m_pMediaType) return S_FALSE;
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    if (!pMediaType) return S_OK;
    m_pMediaType = CreateMediaType(pMediaType);
    if (!m_pMediaType) return E_OUTOFMEMORY;
    // Set only once the copy exists, so a failed allocation leaves neither a type nor the flag.
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity()
{
    return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    m_dwFlags =
        bDiscontinuity ? (m_dwFlags | AM_SAMPLE_DATADISCONTINUITY) : (m_dwFlags & ~AM_SAMPLE_DATADISCONTINUITY);
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd) return E_POINTER;
    if (!m_bMediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaEnd;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (!pTimeStart) {
        m_bMediaTimeValid = false;
        return S_OK;
    }
    // Unlike SetTime, a start needs an end here. The test comes before any field is written, so a
    // refused call leaves the earlier media time intact.
    if (!pTimeEnd) return E_POINTER;
    m_MediaStart = *pTimeStart;
    m_MediaEnd = *pTimeEnd;
    m_bMediaTimeValid = true;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties)
{
    if (cbProperties == 0) return S_OK;
    if (!pbProperties) return E_POINTER;
    if (cbProperties > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES props = {};
    // Reports the number of bytes delivered, which may be less than the whole structure. The times
    // are filled in even when unset, so the caller must consult dwSampleFlags before using them.
    props.cbData = cbProperties;
    props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    props.dwSampleFlags = m_dwFlags;
    props.lActual = m_lActual;
    props.tStart = m_Start;
    props.tStop = m_End;
    props.dwStreamId = m_dwStreamId;
    // The sample's own type, not a copy: the caller holds the sample meanwhile.
    props.pMediaType = m_pMediaType;
    props.pbBuffer = m_pBuffer;
    props.cbBuffer = m_cbBuffer;
    CopyMemory(pbProperties, &props, cbProperties);
    return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties)
{
    if (cbProperties == 0) return S_OK;
    if (!pbProperties) return E_POINTER;
    if (cbProperties > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES props = {};
    CopyMemory(&props, pbProperties, cbProperties);
    // A field counts as supplied only if it lies wholly within cbProperties. With 16 bytes,
    // lActual (offset 12, size 4) is taken, but tStart (offset 16, size 8) would need 24 and is
    // left alone. The cbData inside the structure is not consulted.
    auto names = [cbProperties](size_t offset, size_t size) { return cbProperties >= offset + size; };
    // Check everything before changing anything.
    if (names(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), sizeof props.pbBuffer) && props.pbBuffer != m_pBuffer)
        return E_INVALIDARG;
    // Buffer address and size cannot be changed, only repeated, so a structure filled by
    // GetProperties can be passed back.
    if (names(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer), sizeof props.cbBuffer) && props.cbBuffer != m_cbBuffer)
        return E_INVALIDARG;
    if (names(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof props.lActual) &&
        (props.lActual < 0 || props.lActual > m_cbBuffer))
        return VFW_E_BUFFER_OVERFLOW;
    AM_MEDIA_TYPE* type = m_pMediaType;
    const bool typeNamed = names(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), sizeof props.pMediaType);
    // The sample's own pointer, as GetProperties hands it out, means keep the type. A different
    // one is copied now, while running out of memory can still leave the sample unchanged.
    if (typeNamed && props.pMediaType != m_pMediaType) {
        type = props.pMediaType ? CreateMediaType(props.pMediaType) : nullptr;
        if (props.pMediaType && !type) return E_OUTOFMEMORY;
    }

    if (names(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags), sizeof props.dwTypeSpecificFlags))
        m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
    // Replaces every flag at once, including the time-valid bits, so a caller supplying tStart
    // must also set AM_SAMPLE_TIMEVALID for GetTime to report it.
    if (names(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags), sizeof props.dwSampleFlags)) m_dwFlags = props.dwSampleFlags;
    if (names(offsetof(AM_SAMPLE2_PROPERTIES, lActual), sizeof props.lActual)) m_lActual = props.lActual;
    if (names(offsetof(AM_SAMPLE2_PROPERTIES, tStart), sizeof props.tStart)) m_Start = props.tStart;
    if (names(offsetof(AM_SAMPLE2_PROPERTIES, tStop), sizeof props.tStop)) m_End = props.tStop;
    if (names(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), sizeof props.dwStreamId)) m_dwStreamId = props.dwStreamId;
    if (type != m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = type;
    }
    // Runs after the flags were replaced so that a supplied type, or a null one, overrides the
    // caller's AM_SAMPLE_TYPECHANGED bit. If the structure stops short of pMediaType, the caller's
    // bit stands.
    if (typeNamed) {
        m_dwFlags = m_pMediaType ? (m_dwFlags | AM_SAMPLE_TYPECHANGED) : (m_dwFlags & ~AM_SAMPLE_TYPECHANGED);
    }
    return S_OK;
}

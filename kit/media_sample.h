/*
 * CMediaSample: one buffer of an allocator (CMemAllocator, or any that keeps
 * its buffers itself) with the properties a sample carries (times, media
 * times, flags, a type change, the length in use), through IMediaSample2.
 * The buffer and the sample belong to the allocator; when the last reference
 * goes, the sample forgets its properties and goes back to the allocator
 * (ReleaseBuffer), ready for the next GetBuffer.
 *
 * A sample is used by one thread at a time (whoever holds it), so its
 * properties take no lock; only the reference count is shared.
 */
#ifndef ORVANE_KIT_MEDIA_SAMPLE_H
#define ORVANE_KIT_MEDIA_SAMPLE_H

#include <windows.h>
#include <strmif.h>

class CMediaSample : public IMediaSample2 {
public:
    // pBuffer: cbBuffer bytes that outlive the sample.
    CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer);
    ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    // IUnknown. The last Release hands the sample back to its allocator.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMediaSample
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(long) GetSize() override;
    // VFW_E_SAMPLE_TIME_NOT_SET without a start; VFW_S_NO_STOP_TIME (stop = start + 1) without a stop.
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    // A null start clears both times; a null stop clears only the stop.
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(long) GetActualDataLength() override;
    // VFW_E_BUFFER_OVERFLOW beyond GetSize(), E_INVALIDARG below 0.
    STDMETHODIMP SetActualDataLength(long lLen) override;
    // S_FALSE with null when the sample announces no type change.
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    // A copy of the type; null removes the announcement.
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // IMediaSample2: the leading cbProperties bytes of AM_SAMPLE2_PROPERTIES.
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    // Sets what the leading cbProperties bytes name; the buffer address and
    // size must stay the sample's own.
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

private:
    // Back to the state of a sample fresh from the allocator.
    void ClearProperties();

    IMemAllocator* const m_pAllocator;  // not counted: counted by GetBuffer while the sample is out
    BYTE* const m_pBuffer;
    const LONG m_cbBuffer;
    volatile LONG m_cRef;
    DWORD m_dwFlags;              // AM_SAMPLE_* flags
    DWORD m_dwTypeSpecificFlags;
    DWORD m_dwStreamId;
    LONG m_lActual;
    REFERENCE_TIME m_Start;
    REFERENCE_TIME m_End;
    bool m_bMediaTimeValid;
    LONGLONG m_MediaStart;
    LONGLONG m_MediaEnd;
    AM_MEDIA_TYPE* m_pMediaType;  // owned; null without a type change
};

#endif

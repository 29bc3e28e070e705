/*
 * CFakeSample: a media sample whose every answer the test sets, for cases a
 * real allocator's samples cannot produce: a flag query that fails, a sample
 * without IMediaSample2, a stream other than media data. With IMediaSample2
 * on, GetProperties reports the same answers as the single queries.
 */
#ifndef ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_FAKE_SAMPLE_H
#define ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_FAKE_SAMPLE_H

#include <vector>

#include "kit/streams.h"

namespace kit_test {

class CFakeSample : public CUnknown, public IMediaSample2 {
public:
    // A new sample of `size` bytes with one reference.
    static CFakeSample* Create(long size);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Answers.
    bool m_hasSample2 = false;
    DWORD m_streamId = AM_STREAM_MEDIA;
    HRESULT m_timeResult = S_OK;
    REFERENCE_TIME m_start = 0, m_stop = 0;
    HRESULT m_syncPoint = S_OK, m_preroll = S_FALSE, m_discontinuity = S_FALSE;
    HRESULT m_mediaTimeResult = VFW_E_MEDIA_TIME_NOT_SET;
    CMediaType m_type;      // announced when m_typeChanged
    bool m_typeChanged = false;
    std::vector<BYTE> m_buffer;
    long m_actual = 0;

    // IMediaSample
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    // IMediaSample2
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

private:
    explicit CFakeSample(long size);
};

}  // namespace kit_test

#endif

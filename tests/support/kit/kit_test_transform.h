/*
 * CTestTransform: a small transform filter built on the kit's
 * CTransformFilter, the subject of the kit's tests. It takes video of one
 * subtype (RGB24 unless told otherwise), proposes the input type unchanged,
 * asks for one buffer of one frame, and copies each sample's bytes (only the
 * bytes: times and flags are the kit's to carry). It records the calls the
 * kit makes into it and answers as the test sets it up.
 *
 * Settings are made before the filter streams; records are read after the
 * graph has stopped, or through the locked accessors while it runs.
 */
#ifndef ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_TEST_TRANSFORM_H
#define ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_TEST_TRANSFORM_H

#include <functional>
#include <mutex>
#include <vector>

#include "kit/streams.h"
#include "test_lock.h"

namespace kit_test {

// {6E1F2A40-9C55-4C1B-8F0E-3A0D5B7C9E11}, the test filter's class id.
extern const CLSID CLSID_KitTestTransform;

// What DecideBufferSize was handed, at entry.
struct BufferRequest {
    IMemAllocator* allocator;  // not counted: compared only
    ALLOCATOR_PROPERTIES request;
};

class CTestTransform : public CTransformFilter {
public:
    // A new filter with one reference, aggregated by outer when given.
    static CTestTransform* Create(LPUNKNOWN outer = nullptr);
    // The interface for graphs: one more reference.
    IBaseFilter* BaseFilter();

    // Settings.
    GUID m_acceptedSubtype = MEDIASUBTYPE_RGB24;
    // CheckInputType's answer for a type of that subtype (any code, to see
    // how the kit reads it).
    HRESULT m_inputTypeAnswer = S_OK;
    // Replaces the byte copy when set; its result is Transform's.
    std::function<HRESULT(IMediaSample* in, IMediaSample* out)> m_onTransform;
    // Called from StopStreaming, inside Stop.
    std::function<void()> m_onStopStreaming;
    HRESULT m_alterQualityResult = S_FALSE;
    // Buffers to ask for; the size is always one input frame.
    long m_requestBuffers = 1;
    // Returned by GetSetupData; null as in the kit's default.
    LPAMOVIESETUP_FILTER m_pSetupData = nullptr;

    // Records.
    LONG m_cTransforms = 0;
    LONG m_cStartStreaming = 0;
    LONG m_cStopStreaming = 0;
    LONG m_cEndOfStream = 0;
    LONG m_cBeginFlush = 0;
    LONG m_cEndFlush = 0;
    LONG m_cNewSegment = 0;
    LONG m_cCompleteConnect[2] = {0, 0};  // by PIN_DIRECTION
    LONG m_cBreakConnect[2] = {0, 0};
    REFERENCE_TIME m_segmentStart = 0, m_segmentStop = 0;
    double m_segmentRate = 0;
    std::vector<Quality> m_qualityMessages;
    std::vector<CMediaType> m_getMediaTypeInputs;  // the type handed in, at entry
    std::vector<BufferRequest> m_bufferRequests;
    // Locked, for reading while the graph runs.
    LONG Transforms();

    // The kit's protected parts, for the tests.
    CTransformInputPin* Input();
    CTransformOutputPin* Output();
    using CBaseFilter::IncrementPinVersion;
    using CBaseFilter::NotifyEvent;
    using CBaseFilter::ReconnectPin;
    using CBaseFilter::ReconnectPinWhenStopped;
    BOOL SampleSkipped() const { return m_bSampleSkipped; }
    FILTER_STATE State() const { return m_State; }

    // What Transform does unless m_onTransform is set: the bytes and their length.
    static HRESULT CopyBytes(IMediaSample* in, IMediaSample* out);

    // CTransformFilter
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT AlterQuality(Quality q) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    LPAMOVIESETUP_FILTER GetSetupData() override { return m_pSetupData; }

private:
    explicit CTestTransform(LPUNKNOWN outer);
    orvane_test::TestLock m_recordLock;
};

}  // namespace kit_test

#endif

/*
 * CBaseRenderer and CRendererInputPin: a filter at the end of a graph, with
 * one input pin, that renders every sample it receives.
 *
 * Hooks of CBaseRenderer:
 *   required  CheckMediaType: S_OK for a type the renderer takes
 *   required  DoRenderSample: render one sample; its answer is Receive's
 *   optional  CreateInputPin (a pin class of the renderer's own, derived
 *             from CRendererInputPin), SetMediaType, CompleteConnect,
 *             BreakConnect (the pin's connection), Active / Inactive (the pin
 *             leaves or enters Stopped), OnReceiveFirstSample (the sample a
 *             paused renderer holds), SchedulesSamples (below), Receive,
 *             EndOfStream, BeginFlush, EndFlush
 *
 * Timing. A renderer that schedules its samples (the default) presents each
 * at its time: paused, it holds the first sample that comes (its Pause
 * completes then: GetState answers VFW_S_STATE_INTERMEDIATE until it has
 * one, or the stream's end) and keeps the streaming thread until it runs;
 * running, it renders a sample once the graph's clock reaches the sample's
 * start (at once without a clock or a time stamp). A renderer whose
 * SchedulesSamples answers FALSE (a sink that hands every sample on: a
 * grabber, a writer) renders each sample as it arrives, paused or running,
 * and its Pause completes at once.
 *
 * End of stream. An end of stream that comes while the renderer runs is
 * EC_COMPLETE at once; one that comes while it is paused, when it next
 * runs; and a renderer at the end of its stream completes again each time
 * it is run, until a stop or a flush starts a new stream (a graph counts its
 * renderers' completions afresh at every Run). A renderer whose input is not
 * connected completes as soon as it runs, so the graph never waits for it.
 * Samples after the end of stream are refused (VFW_E_SAMPLE_REJECTED_EOS).
 *
 * The filter answers IAMFilterMiscFlags (a renderer: the graph waits for its
 * EC_COMPLETE), and IMediaSeeking and IMediaPosition by passing every call
 * upstream, so the graph finds the duration and seeks through it.
 *
 * Threads and locks: m_InterfaceLock is the filter lock (connections, state
 * changes, the pin's lock). The streaming thread never takes it: Receive,
 * EndOfStream and the flush calls share m_RendererLock with the state
 * changes, innermost, and wait on its condition variable; nothing under it
 * calls out of the class. Stop and BeginFlush wake a waiting Receive, which
 * then gives up, and wait for the Receive in progress (its DoRenderSample
 * too) to return, so after either nothing renders until the stream starts
 * again.
 */
#ifndef ORVANE_KIT_BASE_RENDERER_H
#define ORVANE_KIT_BASE_RENDERER_H

#include <windows.h>
#include <strmif.h>

#include "kit/base_filter.h"
#include "kit/base_input_pin.h"
#include "kit/critical_section.h"
#include "kit/media_type.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR pName);

    // Each passes to the renderer's hook of the same name.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The sample's checks (CBaseInputPin's), then the renderer's Receive.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // The allocator in use, without a reference; null before one is notified.
    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    CBaseRenderer* const m_pRenderer;
};

class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags {
    friend class CRendererInputPin;

public:
    CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CBaseRenderer() override;

    DECLARE_IUNKNOWN
    // Adds IAMFilterMiscFlags, IMediaSeeking and IMediaPosition.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    // The input pin, made by CreateInputPin on the first request.
    CBasePin* GetPin(int n) override;

    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    STDMETHODIMP Stop() override;
    // S_FALSE while the pause is not complete (see Timing above).
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    // Waits up to dwMilliSecsTimeout for a pause to complete;
    // VFW_S_STATE_INTERMEDIATE when it has not.
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;

    // Required: S_OK for a type the renderer takes.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // Required: renders one sample, on the streaming thread.
    virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;

    // Optional hooks (see the top of the file); each default does nothing.
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    // Whether samples are presented at their times (TRUE), or rendered as
    // they arrive (FALSE). Asked as each sample arrives and at each pause.
    virtual BOOL SchedulesSamples() { return TRUE; }

    // One sample, checked by the pin: waits for its time (see Timing), then
    // DoRenderSample. VFW_E_WRONG_STATE when stopped meanwhile, S_FALSE when
    // flushed meanwhile, VFW_E_SAMPLE_REJECTED_EOS after the end of stream.
    virtual HRESULT Receive(IMediaSample* pMediaSample);
    // The end of the stream: EC_COMPLETE now when running, else at the next Run.
    virtual HRESULT EndOfStream();
    // A flush drops the end of stream and any sample waiting, and waits for
    // the Receive in progress to return.
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    // Whether the stream has ended (end of stream came since the last stop or flush).
    BOOL IsEndOfStream();

protected:
    // The input pin GetPin makes: a CRendererInputPin named "In" unless
    // overridden. Null when memory runs out; a failure stored in *phr
    // discards the pin.
    virtual CRendererInputPin* CreateInputPin(HRESULT* phr);

    CRendererInputPin* m_pInputPin;  // owned; made by GetPin
    CCritSec m_InterfaceLock;        // the filter lock

private:
    // Under m_RendererLock: the pause is complete.
    bool ReadyLocked() const;
    // Under m_RendererLock, released while it waits: until the sample may be
    // rendered (S_OK) or must not be (the reason Receive gives).
    HRESULT WaitForRenderTimeLocked(IMediaSample* pMediaSample);
    // Under m_RendererLock, released while it waits: until no Receive is in progress.
    void WaitForReceiveToEndLocked();
    // Wakes everything waiting on the renderer lock or the clock.
    void WakeWaiters();

    SRWLOCK m_RendererLock;
    CONDITION_VARIABLE m_cvRenderer;  // state, flush, end of stream or a render changed
    // A copy of m_State under m_RendererLock, for the streaming thread.
    FILTER_STATE m_RenderState;
    bool m_bFlushing;
    bool m_bEOS;
    bool m_bHolding;    // a paused renderer holds its first sample
    bool m_bInReceive;  // a Receive waits for its time or renders
    HANDLE m_hClockEvent;  // set by the clock's advise, or to wake a wait for it; made on first use
    IUnknown* m_pPosition;  // the seeking pass-through, made on first request
};

#endif

// CBaseRenderer: a renderer's timing, end of stream and flushing, and its input pin.
#include "kit/base_renderer.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <new>

#include "kit/position_passthru.h"
#include "kit/srw_lock.h"

// Connects the renderer to its upstream pin and decides when each incoming sample is rendered. The
// pin filters samples and stream control with the base pin's checks, then hands them to the
// renderer, whose Receive waits under m_RendererLock until the sample is due, held or refused, and
// renders it with that lock released. State changes and flushes alter the shared flags first, then
// wake the waiters, and the waiting code rechecks the flags from the start. Stop and BeginFlush
// return only after the Receive in progress has ended.
CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(TEXT("renderer input pin"), pRenderer, &pRenderer->m_InterfaceLock, phr, pName),
      m_pRenderer(pRenderer)
{
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    return m_pRenderer->CheckMediaType(pmt);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt)
{
    // The base records the type first, so the renderer's hook already finds it in
    // CurrentMediaType.
    HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) return hr;
    return m_pRenderer->CompleteConnect(pReceivePin);
}

HRESULT CRendererInputPin::BreakConnect()
{
    // Both halves run even if the first fails, so the connection is undone completely; the
    // renderer's error takes precedence.
    HRESULT hr = m_pRenderer->BreakConnect();
    HRESULT hrBase = CBaseInputPin::BreakConnect();
    return FAILED(hr) ? hr : hrBase;
}

HRESULT CRendererInputPin::Active()
{
    return m_pRenderer->Active();
}

HRESULT CRendererInputPin::Inactive()
{
    HRESULT hr = m_pRenderer->Inactive();
    HRESULT hrBase = CBaseInputPin::Inactive();
    return FAILED(hr) ? hr : hrBase;
}

STDMETHODIMP CRendererInputPin::Receive(IMediaSample* pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // S_FALSE, the answer while flushing, is a success code, so a FAILED test here would let the
    // sample through.
    if (hr != S_OK) return hr;
    return m_pRenderer->Receive(pSample);
}

STDMETHODIMP CRendererInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return m_pRenderer->EndOfStream();
}

STDMETHODIMP CRendererInputPin::BeginFlush()
{
    // The pin starts refusing samples before the renderer waits for the current one to finish;
    // EndFlush reverses the order, so no sample the pin admits meets a renderer that is still
    // flushing.
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

STDMETHODIMP CRendererInputPin::EndFlush()
{
    m_pRenderer->EndFlush();
    return CBaseInputPin::EndFlush();
}

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass, phr),
      m_pInputPin(nullptr),
      m_RendererLock(SRWLOCK_INIT),
      m_cvRenderer(CONDITION_VARIABLE_INIT),
      m_RenderState(State_Stopped),
      m_bFlushing(false),
      m_bEOS(false),
      m_bHolding(false),
      m_bInReceive(false),
      m_hClockEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_pPosition(nullptr)
{
    if (!m_hClockEvent && phr) *phr = E_OUTOFMEMORY;
}

CBaseRenderer::~CBaseRenderer()
{
    // The pass-through was built on the input pin, so it is released before the pin is deleted.
    if (m_pPosition) m_pPosition->Release();
    delete m_pInputPin;
    if (m_hClockEvent) CloseHandle(m_hClockEvent);
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    // Both interfaces come from one pass-through object, created once under the filter lock and
    // kept until destruction.
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
        CAutoLock lock(&m_InterfaceLock);
        if (!m_pPosition) {
            CBasePin* pin = GetPin(0);
            if (!pin) return E_OUTOFMEMORY;
            HRESULT hr = CreatePosPassThru(GetOwner(), pin, &m_pPosition);
            if (FAILED(hr)) return hr;
        }
        return m_pPosition->QueryInterface(riid, ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CRendererInputPin* CBaseRenderer::CreateInputPin(HRESULT* phr)
{
    return new (std::nothrow) CRendererInputPin(this, phr, L"In");
}

CBasePin* CBaseRenderer::GetPin(int n)
{
    CAutoLock lock(&m_InterfaceLock);
    if (n != 0) return nullptr;
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        m_pInputPin = CreateInputPin(&hr);
        // A pin whose constructor reported failure is discarded and the pointer stays null, so a
        // later request tries again.
        if (m_pInputPin && FAILED(hr)) {
            delete m_pInputPin;
            m_pInputPin = nullptr;
        }
    }
    return m_pInputPin;
}

bool CBaseRenderer::ReadyLocked() const
{
    // A renderer with nothing connected, or at the end of its stream, has nothing to wait for.
    return m_RenderState != State_Paused || !m_pInputPin || !m_pInputPin->IsConnected() || m_bEOS || m_bHolding ||
           !const_cast<CBaseRenderer*>(this)->SchedulesSamples();
}

void CBaseRenderer::WakeWaiters()
{
    WakeAllConditionVariable(&m_cvRenderer);
    // The event resets itself after one wait. Set while nobody waits, it stays signalled and ends
    // the next clock wait early, which the loop in WaitForRenderTimeLocked tolerates.
    if (m_hClockEvent) SetEvent(m_hClockEvent);
}

STDMETHODIMP CBaseRenderer::Stop()
{
    CAutoLock lock(&m_InterfaceLock);
    {
        // The state must change before the wake and the wait, or a Receive holding a sample would
        // sleep on and Stop would never return. The filter lock stays held during that wait, so
        // DoRenderSample must not need it.
        CSrwExclusiveLock renderer(&m_RendererLock);
        m_RenderState = State_Stopped;
        m_bEOS = false;
        m_bHolding = false;
    }
    WakeWaiters();
    {
        CSrwExclusiveLock renderer(&m_RendererLock);
        WaitForReceiveToEndLocked();
    }
    return CBaseFilter::Stop();
}

STDMETHODIMP CBaseRenderer::Pause()
{
    CAutoLock lock(&m_InterfaceLock);
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    bool ready;
    {
        CSrwExclusiveLock renderer(&m_RendererLock);
        m_RenderState = State_Paused;
        ready = ReadyLocked();
    }
    // A sample waiting for its time is held now.
    WakeWaiters();
    return ready ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_InterfaceLock);
    // Read before the base call, so that a repeated Run does not send a second EC_COMPLETE.
    const bool wasRunning = m_State == State_Running;
    HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr) || wasRunning) return hr;
    bool complete;
    {
        CSrwExclusiveLock renderer(&m_RendererLock);
        m_RenderState = State_Running;
        complete = m_bEOS || !m_pInputPin || !m_pInputPin->IsConnected();
    }
    WakeWaiters();
    if (complete) NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

STDMETHODIMP CBaseRenderer::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State)
{
    if (!State) return E_POINTER;
    bool ready;
    {
        // The filter lock is not taken, so a long wait here does not keep another thread from
        // stopping or running the filter.
        CSrwExclusiveLock renderer(&m_RendererLock);
        const ULONGLONG deadline = GetTickCount64() + dwMilliSecsTimeout;
        while (!(ready = ReadyLocked())) {
            DWORD wait = INFINITE;
            if (dwMilliSecsTimeout != INFINITE) {
                const ULONGLONG now = GetTickCount64();
                // Each wake waits only for the remainder: with a timeout of 100 ms and a wake
                // after 30, the next wait is 70. A timeout of 0 leaves here without sleeping.
                if (now >= deadline) break;
                wait = static_cast<DWORD>(deadline - now);
            }
            SleepConditionVariableSRW(&m_cvRenderer, &m_RendererLock, wait, 0);
        }
    }
    *State = m_State;
    return ready ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pMediaSample)
{
    if (!pMediaSample) return E_POINTER;
    AcquireSRWLockExclusive(&m_RendererLock);
    // Stays set while the lock is released for rendering; this flag is what Stop and BeginFlush
    // wait on.
    m_bInReceive = true;
    HRESULT hr = m_bEOS ? VFW_E_SAMPLE_REJECTED_EOS : WaitForRenderTimeLocked(pMediaSample);
    if (hr == S_OK) {
        m_bHolding = false;
        ReleaseSRWLockExclusive(&m_RendererLock);
        hr = DoRenderSample(pMediaSample);
        AcquireSRWLockExclusive(&m_RendererLock);
    }
    m_bInReceive = false;
    ReleaseSRWLockExclusive(&m_RendererLock);
    WakeAllConditionVariable(&m_cvRenderer);
    return hr;
}

// Returns with the lock held on every path. Wherever the lock was released, state and flush are
// tested again before S_OK is given.
HRESULT CBaseRenderer::WaitForRenderTimeLocked(IMediaSample* pMediaSample)
{
    for (;;) {
        if (m_RenderState == State_Stopped) return VFW_E_WRONG_STATE;
        if (m_bFlushing) return S_FALSE;
        if (!SchedulesSamples()) return S_OK;
        if (m_RenderState == State_Paused) {
            if (!m_bHolding) {
                // The first sample of a pause completes it, once the renderer has shown it; it keeps it.
                ReleaseSRWLockExclusive(&m_RendererLock);
                OnReceiveFirstSample(pMediaSample);
                AcquireSRWLockExclusive(&m_RendererLock);
                // The hook ran unlocked, so a stop, run or flush may have come meanwhile; the
                // sample then counts as not held and the loop decides afresh.
                if (m_RenderState == State_Paused && !m_bFlushing) {
                    m_bHolding = true;
                    WakeAllConditionVariable(&m_cvRenderer);
                }
                continue;
            }
            SleepConditionVariableSRW(&m_cvRenderer, &m_RendererLock, INFINITE, 0);
            continue;
        }

        // Running: due once the clock reaches the sample's start.
        REFERENCE_TIME start = 0, stop = 0;
        IReferenceClock* clock = m_pClock;
        if (!clock || FAILED(pMediaSample->GetTime(&start, &stop))) return S_OK;
        const REFERENCE_TIME streamStart = m_tStart;
        // The reference keeps the clock alive while the lock is released.
        clock->AddRef();
        ReleaseSRWLockExclusive(&m_RendererLock);
        REFERENCE_TIME now = 0;
        DWORD_PTR cookie = 0;
        // With a stream start of 50,000,000 and a sample start of 10,000,000 the sample is due at
        // 60,000,000; a clock reading 58,000,000 leaves 200 ms to wait. A clock that cannot tell
        // the time makes the sample due at once.
        bool due = FAILED(clock->GetTime(&now)) || now >= streamStart + start;
        if (!due) {
            // The clock sets the event at the time; a state change or a flush sets it sooner.
            if (SUCCEEDED(clock->AdviseTime(streamStart, start, reinterpret_cast<HEVENT>(m_hClockEvent), &cookie))) {
                // due stays false after this wait, whatever set the event, so the next pass reads
                // the clock again and an early wake never renders early.
                WaitForSingleObject(m_hClockEvent, INFINITE);
                clock->Unadvise(cookie);
            } else {
                // Without an advise nothing would signal the time, so the sample is rendered now.
                due = true;
            }
        }
        clock->Release();
        AcquireSRWLockExclusive(&m_RendererLock);
        if (due && m_RenderState == State_Running && !m_bFlushing) return S_OK;
    }
}

void CBaseRenderer::WaitForReceiveToEndLocked()
{
    while (m_bInReceive) SleepConditionVariableSRW(&m_cvRenderer, &m_RendererLock, INFINITE, 0);
}

HRESULT CBaseRenderer::EndOfStream()
{
    bool send;
    {
        CSrwExclusiveLock renderer(&m_RendererLock);
        // An end that a stop or a flush overtook belongs to no stream.
        if (m_RenderState == State_Stopped || m_bFlushing) return S_OK;
        m_bEOS = true;
        // Decided under the same lock as the flag: either Run has already set Running and this
        // call sends the event, or Run later finds m_bEOS and sends it.
        send = m_RenderState == State_Running;
    }
    WakeAllConditionVariable(&m_cvRenderer);
    if (send) NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT CBaseRenderer::BeginFlush()
{
    {
        CSrwExclusiveLock renderer(&m_RendererLock);
        m_bFlushing = true;
        m_bEOS = false;
        // A paused renderer is thereby incomplete again, and GetState waits for a new first
        // sample.
        m_bHolding = false;
    }
    WakeWaiters();
    CSrwExclusiveLock renderer(&m_RendererLock);
    // Must not be reached from within DoRenderSample, which would then wait for itself.
    WaitForReceiveToEndLocked();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
    CSrwExclusiveLock renderer(&m_RendererLock);
    m_bFlushing = false;
    return S_OK;
}

BOOL CBaseRenderer::IsEndOfStream()
{
    CSrwExclusiveLock renderer(&m_RendererLock);
    return m_bEOS;
}

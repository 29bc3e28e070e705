/*
 * The tool's renderer, see frame_renderer.h.
 */
#include "frame_renderer.h"

#include "adopt_reference.h"

#include "kit/srw_lock.h"

#include <new>

using Microsoft::WRL::ComPtr;

namespace {

// Not registered anywhere: the tool creates the renderer itself.
const CLSID CLSID_OrvaneFrameRenderer = {0x9a4d2e6b, 0x1c83, 0x4f57, {0xa2, 0x6e, 0x7b, 0x31, 0xd9, 0x05, 0xc4, 0x8f}};

}  // namespace

// pLock is the renderer's filter lock. Receive and EndOfStream don't take it here, so a wait for
// queue room never holds up a thread that needs the filter lock.
CFrameRendererPin::CFrameRendererPin(CFrameRenderer* pRenderer, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(TEXT("frame renderer input pin"), pRenderer, pLock, phr, L"In"), m_pRenderer(pRenderer)
{
}

CFrameRendererPin::~CFrameRendererPin()
{
    // The graph stops a filter before it lets go of it; this is for one that did not.
    if (m_hThread) Inactive();
}

HRESULT CFrameRendererPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    // The format block's length is checked as well as its type, so code that later reads it as a
    // VIDEOINFOHEADER stays inside the block.
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB24) ||
        !IsEqualGUID(*pmt->FormatType(), FORMAT_VideoInfo) || !pmt->Format() ||
        pmt->FormatLength() < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP CFrameRendererPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    // The lock makes the first request create one allocator even when two threads ask together.
    // The pin keeps its own reference in m_pAllocator, and the AddRef below is the caller's.
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = CMemAllocator::Create(&m_pAllocator, kQueueBuffers);
        if (FAILED(hr)) return hr;
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CFrameRendererPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    *pProps = ALLOCATOR_PROPERTIES();
    pProps->cBuffers = kQueueBuffers;
    return S_OK;
}

STDMETHODIMP CFrameRendererPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pRenderer->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // S_FALSE counts as a refusal too, so a sample the base class turns away is neither reported
    // to m_pfnArrived nor queued.
    if (hr != S_OK) return hr;
    if (m_pRenderer->m_pfnArrived) m_pRenderer->m_pfnArrived();
    // The queue needs a reference of its own, because the upstream pin may release the sample as
    // soon as Receive returns.
    pSample->AddRef();
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        while (m_cQueued == kQueueSlots && !m_bStopping && !m_bExit)
            SleepConditionVariableSRW(&m_cvQueue, &m_QueueLock, INFINITE, 0);
        if (!m_bStopping && !m_bExit) {
            // The queue is a ring: with m_iFirst 3 and two entries queued, the next goes to slot
            // (3 + 2) % 5 = 0.
            m_Queue[(m_iFirst + m_cQueued++) % kQueueSlots] = pSample;
            // Null now means the queue owns the reference. A pointer still set after the block
            // means the wait was given up, and the reference is released below.
            pSample = nullptr;
        }
    }
    WakeAllConditionVariable(&m_cvQueue);
    if (!pSample) return S_OK;
    pSample->Release();
    return VFW_E_WRONG_STATE;
}

// Holding m_csReceive keeps the marker behind a Receive still in progress, so it can't overtake
// that call's sample.
STDMETHODIMP CFrameRendererPin::EndOfStream()
{
    CAutoLock lock(&m_pRenderer->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        // Samples take at most kQueueBuffers slots of our allocator's; end of
        // stream has one of its own.
        while (m_cQueued == kQueueSlots && !m_bStopping && !m_bExit)
            SleepConditionVariableSRW(&m_cvQueue, &m_QueueLock, INFINITE, 0);
        if (m_bStopping || m_bExit) return VFW_E_WRONG_STATE;
        m_Queue[(m_iFirst + m_cQueued++) % kQueueSlots] = nullptr;
    }
    WakeAllConditionVariable(&m_cvQueue);
    return S_OK;
}

STDMETHODIMP CFrameRendererPin::BeginFlush()
{
    HRESULT hr = CBaseInputPin::BeginFlush();
    CSrwExclusiveLock queue(&m_QueueLock);
    // The base class is told of the flush first, then the queue is emptied, then the callback is
    // waited for. Sleeping gives up m_QueueLock, which HandOver needs to clear m_bBusy.
    DropQueue();
    while (m_bBusy) SleepConditionVariableSRW(&m_cvQueue, &m_QueueLock, INFINITE, 0);
    return hr;
}

HRESULT CFrameRendererPin::Active()
{
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        // Both flags must be cleared before the thread starts: m_bExit is still true from the last
        // Inactive, and HandOver would return at once.
        m_bExit = false;
        m_bStopping = false;
    }
    m_hThread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    return m_hThread ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT CFrameRendererPin::Inactive()
{
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        // Set under the lock, so a thread that has just tested the flag is already asleep when the
        // wake comes and can't miss it.
        m_bExit = true;
    }
    WakeAllConditionVariable(&m_cvQueue);
    if (m_hThread) {
        // Waits without m_QueueLock, since HandOver takes that lock once more after its callback
        // and the join would otherwise never end.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    {
        // HandOver leaves on m_bExit without taking what is queued, so the rest is released here,
        // once no other thread reads the queue.
        CSrwExclusiveLock queue(&m_QueueLock);
        DropQueue();
    }
    return CBaseInputPin::Inactive();
}

void CFrameRendererPin::StopWaiting()
{
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        m_bStopping = true;
    }
    WakeAllConditionVariable(&m_cvQueue);
}

void CFrameRendererPin::DropQueue()
{
    // Releasing a sample takes only its allocator's own lock, never ours.
    for (; m_cQueued > 0; --m_cQueued) {
        IMediaSample* sample = m_Queue[m_iFirst];
        m_iFirst = (m_iFirst + 1) % kQueueSlots;
        // An end of stream marker is null and has nothing to release.
        if (sample) sample->Release();
    }
    m_iFirst = 0;
}

DWORD WINAPI CFrameRendererPin::ThreadMain(void* pin)
{
    static_cast<CFrameRendererPin*>(pin)->HandOver();
    return 0;
}

void CFrameRendererPin::HandOver()
{
    for (;;) {
        IMediaSample* sample = nullptr;
        {
            CSrwExclusiveLock queue(&m_QueueLock);
            while (m_cQueued == 0 && !m_bExit) SleepConditionVariableSRW(&m_cvQueue, &m_QueueLock, INFINITE, 0);
            // Exit is tested before the queue is read, so it wins over samples still waiting.
            if (m_bExit) return;
            sample = m_Queue[m_iFirst];
            m_iFirst = (m_iFirst + 1) % kQueueSlots;
            --m_cQueued;
            // Set in the same locked step that takes the sample. BeginFlush therefore can't see an
            // empty queue and an idle thread while a sample is on its way to the callback.
            m_bBusy = true;
        }
        // Room is free as soon as an entry is taken, so Receive can go on while the callback runs.
        WakeAllConditionVariable(&m_cvQueue);
        if (sample) {
            REFERENCE_TIME start = 0, stop = 0;
            // Sample times are in units of 100 ns: a start of 400000 becomes 0.04 seconds. A
            // sample without a time is passed as 0.
            const double seconds = SUCCEEDED(sample->GetTime(&start, &stop)) ? start / 1e7 : 0.0;
            if (m_pRenderer->m_pCallback) m_pRenderer->m_pCallback->SampleCB(seconds, sample);
            // The buffer goes back to its allocator only now, so the callback may read it without
            // copying, but not after it returns.
            sample->Release();
        } else {
            m_pRenderer->NotifyEvent(EC_COMPLETE, S_OK, 0);
        }
        {
            CSrwExclusiveLock queue(&m_QueueLock);
            m_bBusy = false;
        }
        WakeAllConditionVariable(&m_cvQueue);
    }
}

// m_csFilter is declared before m_Pin and so is constructed before the pin that is given its
// address. Keep that order in the class.
CFrameRenderer::CFrameRenderer(ISampleGrabberCB* pCallback, void (*pfnArrived)())
    : CBaseFilter(TEXT("frame renderer"), nullptr, &m_csFilter, CLSID_OrvaneFrameRenderer),
      m_Pin(this, &m_csFilter, nullptr),
      m_pCallback(pCallback),
      m_pfnArrived(pfnArrived)
{
    if (m_pCallback) m_pCallback->AddRef();
}

CFrameRenderer::~CFrameRenderer()
{
    if (m_pPosition) m_pPosition->Release();
    if (m_pCallback) m_pCallback->Release();
}

ComPtr<CFrameRenderer> CFrameRenderer::Create(ISampleGrabberCB* pCallback, void (*pfnArrived)())
{
    CFrameRenderer* created = new (std::nothrow) CFrameRenderer(pCallback, pfnArrived);
    if (!created) return nullptr;
    // The kit's objects start with a count of zero. This makes the one reference that the returned
    // ComPtr takes over.
    created->NonDelegatingAddRef();
    return AdoptReference(created);
}

STDMETHODIMP CFrameRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
        // Both interfaces come from one pass-through object, and the lock keeps two callers from
        // each making one.
        CAutoLock lock(&m_csFilter);
        if (!m_pPosition) {
            HRESULT hr = CreatePosPassThru(GetOwner(), &m_Pin, &m_pPosition);
            if (FAILED(hr)) return hr;
        }
        return m_pPosition->QueryInterface(riid, ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CFrameRenderer::Stop()
{
    CAutoLock lockFilter(&m_csFilter);
    // A Receive waiting for room gives up; once the state says Stopped, the
    // pin refuses the next one, and stopping the pin drops what is queued.
    m_Pin.StopWaiting();
    // Must come after StopWaiting: a Receive waiting for room sleeps with this lock held, and Stop
    // would wait for it for ever.
    CAutoLock lockReceive(&m_csReceive);
    return CBaseFilter::Stop();
}

ComPtr<IBaseFilter> CreateFrameRenderer(ISampleGrabberCB* callback, void (*arrived)())
{
    return CFrameRenderer::Create(callback, arrived);
}

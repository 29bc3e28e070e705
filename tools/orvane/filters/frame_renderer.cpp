/*
 * The tool's renderer, see frame_renderer.h.
 */
#include "tools/orvane/filters/frame_renderer.h"

#include "tools/host/adopt_reference.h"

#include "kit/srw_lock.h"

#include <new>

using Microsoft::WRL::ComPtr;

namespace {

// Not registered anywhere: the tool creates the renderer itself.
const CLSID CLSID_OrvaneFrameRenderer = {0x9a4d2e6b, 0x1c83, 0x4f57, {0xa2, 0x6e, 0x7b, 0x31, 0xd9, 0x05, 0xc4, 0x8f}};

}  // namespace

CFrameRendererPin::CFrameRendererPin(CFrameRenderer* pRenderer, HRESULT* phr) : CRendererInputPin(pRenderer, phr, L"In")
{
}

STDMETHODIMP CFrameRendererPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    // Created on the first request and then shared: the pin keeps one reference and each caller
    // gets another.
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
    // Asks for as many buffers as the queue may hold and leaves size and alignment at 0 for the
    // upstream pin to choose; CAviSourcePin keeps this count and fills in the rest.
    pProps->cBuffers = kQueueBuffers;
    return S_OK;
}

CFrameRenderer::CFrameRenderer(ISampleGrabberCB* pCallback, void (*pfnArrived)(), HRESULT* phr)
    : CBaseRenderer(CLSID_OrvaneFrameRenderer, TEXT("frame renderer"), nullptr, phr),
      m_pCallback(pCallback),
      m_pfnArrived(pfnArrived)
{
    if (m_pCallback) m_pCallback->AddRef();
}

CFrameRenderer::~CFrameRenderer()
{
    // The graph stops a filter before it lets go of it; this is for one that did not.
    if (m_hThread) Inactive();
    // Comes after the thread has ended, because HandOver calls the callback without holding a
    // lock.
    if (m_pCallback) m_pCallback->Release();
}

ComPtr<CFrameRenderer> CFrameRenderer::Create(ISampleGrabberCB* pCallback, void (*pfnArrived)())
{
    ComPtr<CFrameRenderer> renderer;
    HRESULT hr = S_OK;
    CFrameRenderer* created = new (std::nothrow) CFrameRenderer(pCallback, pfnArrived, &hr);
    if (!created) return renderer;
    created->NonDelegatingAddRef();
    renderer = AdoptReference(created);
    // Asking for the pin creates it now, so running out of memory shows here and not at connection
    // time.
    if (FAILED(hr) || !created->GetPin(0)) renderer.Reset();
    return renderer;
}

CRendererInputPin* CFrameRenderer::CreateInputPin(HRESULT* phr)
{
    return new (std::nothrow) CFrameRendererPin(this, phr);
}

HRESULT CFrameRenderer::CheckMediaType(const CMediaType* pmt)
{
    return VideoInfoOf(*pmt, MEDIASUBTYPE_RGB24) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CFrameRenderer::Stop()
{
    CAutoLock lock(&m_InterfaceLock);
    // A sample waiting for room gives up, so the kit's wait for it ends.
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        // Stays set until Active() clears it, so samples that arrive late are refused as well.
        m_bStopping = true;
    }
    WakeAllConditionVariable(&m_cvQueue);
    return CBaseRenderer::Stop();
}

// The caller holds m_QueueLock, which the sleep gives up and takes again. Waiters for room, for
// samples and for an idle thread share one condition variable, so wakers wake all of them and each
// loop tests its own condition again. True means there is a free slot.
bool CFrameRenderer::WaitForRoomLocked()
{
    while (m_cQueued == kQueueSlots && !m_bStopping && !m_bExit && !m_bFlushing)
        SleepConditionVariableSRW(&m_cvQueue, &m_QueueLock, INFINITE, 0);
    return !m_bStopping && !m_bExit && !m_bFlushing;
}

HRESULT CFrameRenderer::DoRenderSample(IMediaSample* pSample)
{
    if (m_pfnArrived) m_pfnArrived();
    // This reference belongs to the queue; HandOver or DropQueue releases it after the caller has
    // dropped its own.
    pSample->AddRef();
    bool flushing = false;
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        if (WaitForRoomLocked()) {
            // The slots form a ring: if there were 8, with m_iFirst at 6 and 3 queued, the sample
            // would go to (6 + 3) % 8 = 1. Clearing pSample marks the reference as handed over.
            m_Queue[(m_iFirst + m_cQueued++) % kQueueSlots] = pSample;
            pSample = nullptr;
        }
        // Read under the same lock as the wait, so the result below matches the reason it gave up.
        flushing = m_bFlushing;
    }
    WakeAllConditionVariable(&m_cvQueue);
    if (!pSample) return S_OK;
    pSample->Release();
    return flushing ? S_FALSE : VFW_E_WRONG_STATE;
}

HRESULT CFrameRenderer::EndOfStream()
{
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        // Samples take at most kQueueBuffers slots of our allocator's; end of
        // stream has one of its own.
        if (!WaitForRoomLocked()) return m_bFlushing ? S_OK : VFW_E_WRONG_STATE;
        // A null entry stands for end of stream. Queued behind the samples, it reaches the base
        // class only after the callback has seen them all.
        m_Queue[(m_iFirst + m_cQueued++) % kQueueSlots] = nullptr;
    }
    WakeAllConditionVariable(&m_cvQueue);
    return S_OK;
}

HRESULT CFrameRenderer::BeginFlush()
{
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        m_bFlushing = true;
        // Dropped under the lock that sets the flag, so no sample can slip in between.
        DropQueue();
    }
    WakeAllConditionVariable(&m_cvQueue);
    HRESULT hr = CBaseRenderer::BeginFlush();
    // Waits until the callback in progress has returned, so no sample from before the flush is in
    // use afterwards. The callback itself must not call this: the thread would wait for itself.
    CSrwExclusiveLock queue(&m_QueueLock);
    while (m_bBusy) SleepConditionVariableSRW(&m_cvQueue, &m_QueueLock, INFINITE, 0);
    return hr;
}

HRESULT CFrameRenderer::EndFlush()
{
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        // Cleared before the base class accepts samples again, or the first new one would be
        // refused.
        m_bFlushing = false;
    }
    return CBaseRenderer::EndFlush();
}

HRESULT CFrameRenderer::Active()
{
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        // Reset before the thread starts, since HandOver returns at once when it finds m_bExit
        // set.
        m_bExit = false;
        m_bStopping = false;
    }
    m_hThread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    return m_hThread ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT CFrameRenderer::Inactive()
{
    {
        CSrwExclusiveLock queue(&m_QueueLock);
        m_bExit = true;
    }
    WakeAllConditionVariable(&m_cvQueue);
    if (m_hThread) {
        // Waits without the queue lock, which the thread needs to finish its current round.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    CSrwExclusiveLock queue(&m_QueueLock);
    // The thread leaves without emptying the queue; this returns the remaining buffers to their
    // allocator.
    DropQueue();
    return S_OK;
}

// The caller holds m_QueueLock. A queued end of stream is dropped along with the samples.
void CFrameRenderer::DropQueue()
{
    // Releasing a sample takes only its allocator's own lock, never ours.
    for (; m_cQueued > 0; --m_cQueued) {
        IMediaSample* sample = m_Queue[m_iFirst];
        m_iFirst = (m_iFirst + 1) % kQueueSlots;
        if (sample) sample->Release();
    }
    m_iFirst = 0;
}

DWORD WINAPI CFrameRenderer::ThreadMain(void* renderer)
{
    static_cast<CFrameRenderer*>(renderer)->HandOver();
    return 0;
}

void CFrameRenderer::HandOver()
{
    for (;;) {
        IMediaSample* sample = nullptr;
        {
            CSrwExclusiveLock queue(&m_QueueLock);
            while (m_cQueued == 0 && !m_bExit) SleepConditionVariableSRW(&m_cvQueue, &m_QueueLock, INFINITE, 0);
            if (m_bExit) return;
            sample = m_Queue[m_iFirst];
            m_iFirst = (m_iFirst + 1) % kQueueSlots;
            --m_cQueued;
            // Set under the lock that takes the entry out, so BeginFlush cannot see an empty queue
            // and an idle thread while a sample is still in hand.
            m_bBusy = true;
        }
        WakeAllConditionVariable(&m_cvQueue);
        if (sample) {
            REFERENCE_TIME start = 0, stop = 0;
            // A sample without a time, as from a file that names no rate, is passed on with 0.0; a
            // start of 333666 becomes 0.0333666 seconds.
            const double seconds = SUCCEEDED(sample->GetTime(&start, &stop)) ? start / 1e7 : 0.0;
            if (m_pCallback) m_pCallback->SampleCB(seconds, sample);
            // Released before m_bBusy is cleared, so a finished flush also means the buffer is
            // free of this thread.
            sample->Release();
        } else {
            CBaseRenderer::EndOfStream();
        }
        {
            CSrwExclusiveLock queue(&m_QueueLock);
            m_bBusy = false;
        }
        WakeAllConditionVariable(&m_cvQueue);
    }
}

ComPtr<IBaseFilter> CreateFrameRenderer(ISampleGrabberCB* callback, void (*arrived)())
{
    return CFrameRenderer::Create(callback, arrived);
}

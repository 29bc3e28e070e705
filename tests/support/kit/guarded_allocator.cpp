// CGuardedAllocator: buffers that end at an inaccessible page.
#include "guarded_allocator.h"

#include <new>

namespace kit_test {

// Keeps a fixed pool of samples: SetProperties records its shape, Commit builds it, GetBuffer
// takes a sample off the free list and ReleaseBuffer puts it back. One lock guards the pool and
// its flags, and GetBuffer sleeps on a condition variable until a sample returns or Decommit ends
// the wait. The pool is torn down only once all its samples are free, by Decommit or by the last
// ReleaseBuffer after it.
CGuardedAllocator* CGuardedAllocator::Create()
{
    CGuardedAllocator* allocator = new (std::nothrow) CGuardedAllocator();
    if (allocator) allocator->NonDelegatingAddRef();
    return allocator;
}

CGuardedAllocator::CGuardedAllocator() : CUnknown(TEXT("guarded allocator"), nullptr)
{
    InitializeCriticalSection(&m_lock);
    InitializeConditionVariable(&m_returned);
}

CGuardedAllocator::~CGuardedAllocator()
{
    DeleteCriticalSection(&m_lock);
}

STDMETHODIMP CGuardedAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CGuardedAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual) return E_POINTER;
    if (pRequest->cbBuffer < 0) return E_INVALIDARG;
    EnterCriticalSection(&m_lock);
    // Samples still out after Decommit keep the old pool alive, so its shape stays fixed until
    // they are back.
    const bool busy = m_committed || !m_samples.empty();
    if (!busy) {
        // A request for 0 buffers becomes 1; alignment 1 and prefix 0 are set whatever was asked.
        m_props = {pRequest->cBuffers > 0 ? pRequest->cBuffers : 1, pRequest->cbBuffer, 1, 0};
        m_propsSet = true;
    }
    *pActual = m_props;
    LeaveCriticalSection(&m_lock);
    return busy ? VFW_E_ALREADY_COMMITTED : S_OK;
}

STDMETHODIMP CGuardedAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    EnterCriticalSection(&m_lock);
    *pProps = m_props;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

STDMETHODIMP CGuardedAllocator::Commit()
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = m_propsSet ? S_OK : VFW_E_SIZENOTSET;
    // A pool that outlived Decommit is used again as it is; SetProperties refused changes
    // meanwhile, so it still fits m_props.
    if (hr == S_OK && m_samples.empty()) {
        for (LONG i = 0; i < m_props.cBuffers; ++i) {
            // With 4096-byte pages, a 100-byte buffer starts 8092 bytes into 8192 usable ones and
            // ends right at the guard page.
            m_buffers.push_back(std::make_unique<orvane_test::GuardedBuffer>(static_cast<size_t>(m_props.cbBuffer)));
            m_samples.push_back(std::make_unique<CMediaSample>(this, m_buffers.back()->Data(), m_props.cbBuffer));
            m_free.push_back(m_samples.back().get());
        }
    }
    if (hr == S_OK) m_committed = true;
    LeaveCriticalSection(&m_lock);
    return hr;
}

STDMETHODIMP CGuardedAllocator::Decommit()
{
    EnterCriticalSection(&m_lock);
    m_committed = false;
    // The memory goes once every sample is back (ReleaseBuffer), or now.
    if (m_free.size() == m_samples.size()) {
        // Buffers go last, since the samples were built on pointers into them.
        m_free.clear();
        m_samples.clear();
        m_buffers.clear();
    }
    LeaveCriticalSection(&m_lock);
    // Every waiter must wake, as each now has to fail with VFW_E_NOT_COMMITTED.
    WakeAllConditionVariable(&m_returned);
    return S_OK;
}

STDMETHODIMP CGuardedAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    EnterCriticalSection(&m_lock);
    // Checked again after each wake, since another caller may have taken the returned sample
    // first.
    while (m_committed && m_free.empty() && !(dwFlags & AM_GBF_NOWAIT))
        SleepConditionVariableCS(&m_returned, &m_lock, INFINITE);
    HRESULT hr = !m_committed ? VFW_E_NOT_COMMITTED : m_free.empty() ? VFW_E_TIMEOUT : S_OK;
    CMediaSample* sample = nullptr;
    if (hr == S_OK) {
        sample = m_free.back();
        m_free.pop_back();
    }
    LeaveCriticalSection(&m_lock);
    if (!sample) return hr;
    // The sample keeps us alive until it comes back.
    NonDelegatingAddRef();
    sample->AddRef();
    // Without a start time both arguments are null, which clears any times left from the sample's
    // previous use.
    sample->SetTime(pStartTime, pStartTime ? pEndTime : nullptr);
    *ppBuffer = sample;
    return S_OK;
}

STDMETHODIMP CGuardedAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (!pBuffer) return E_POINTER;
    EnterCriticalSection(&m_lock);
    m_free.push_back(static_cast<CMediaSample*>(pBuffer));
    if (!m_committed && m_free.size() == m_samples.size()) {
        m_free.clear();
        m_samples.clear();
        m_buffers.clear();
    }
    LeaveCriticalSection(&m_lock);
    WakeConditionVariable(&m_returned);
    // Comes last: it drops the reference GetBuffer took, which may destroy the allocator along
    // with its lock and condition variable.
    NonDelegatingRelease();
    return S_OK;
}

}  // namespace kit_test

// CMemAllocator: buffers in one block, handed out and taken back without kernel objects.
#include "kit/memory_allocator.h"
#include "kit/srw_lock.h"

#include <vfwmsgs.h>

#include <new>

namespace {

// A power of two has a single bit set, so clearing its lowest bit leaves zero: 16 & 15 is 0, while
// 12 & 11 is 8. Zero and negative values are refused first.
bool IsPowerOfTwo(LONG value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

}  // namespace

HRESULT CMemAllocator::Create(IMemAllocator** ppAllocator, LONG cMinimumBuffers)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    // A minimum below 1 becomes 1, so a later request for zero buffers still gets one and
    // GetBuffer has something to wait for.
    CMemAllocator* allocator =
        new (std::nothrow) CMemAllocator(cMinimumBuffers > 1 ? cMinimumBuffers : 1, nullptr, 0);
    if (!allocator) return E_OUTOFMEMORY;
    allocator->NonDelegatingAddRef();
    *ppAllocator = allocator;
    return S_OK;
}

HRESULT CMemAllocator::CreateOver(IMemAllocator** ppAllocator, BYTE* pMemory, SIZE_T cbMemory)
{
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    if (!pMemory) return E_POINTER;
    CMemAllocator* allocator = new (std::nothrow) CMemAllocator(1, pMemory, cbMemory);
    if (!allocator) return E_OUTOFMEMORY;
    allocator->NonDelegatingAddRef();
    *ppAllocator = allocator;
    return S_OK;
}

// Even over the caller's memory m_pMemory starts null: it is Commit that takes up the block, and a
// null m_pMemory means no samples exist.
CMemAllocator::CMemAllocator(LONG cMinimumBuffers, BYTE* pExternal, SIZE_T cbExternal)
    : CUnknown(TEXT("memory allocator"), nullptr),
      m_Lock(SRWLOCK_INIT),
      m_cvFree(CONDITION_VARIABLE_INIT),
      m_cMinimumBuffers(cMinimumBuffers),
      m_Props(),
      m_bPropsSet(false),
      m_bCommitted(false),
      m_pMemory(nullptr),
      m_pExternal(pExternal),
      m_cbExternal(cbExternal)
{
}

// Prefix plus buffer, rounded up to the alignment. With cbPrefix 8, cbBuffer 100 and cbAlign 16
// that is 123 / 16 * 16 = 112. It is 0 when prefix and buffer are both 0.
SIZE_T CMemAllocator::BufferStride(const ALLOCATOR_PROPERTIES& props)
{
    // Each buffer starts aligned, its prefix before it.
    const SIZE_T align = static_cast<SIZE_T>(props.cbAlign);
    return (static_cast<SIZE_T>(props.cbPrefix) + static_cast<SIZE_T>(props.cbBuffer) + align - 1) / align * align;
}

// Finds the offset of the first aligned buffer that has room for its prefix, then counts strides.
// With base 4100, prefix 8, buffer 100, align 16 and 300 bytes, first is 12 and stride 112, giving
// 1 + 188 / 112 = 2 buffers. The last one needs only cbBuffer bytes, not a whole stride.
SIZE_T CMemAllocator::ExternalCapacity(const ALLOCATOR_PROPERTIES& props) const
{
    const UINT_PTR base = reinterpret_cast<UINT_PTR>(m_pExternal);
    const SIZE_T align = static_cast<SIZE_T>(props.cbAlign);
    const SIZE_T first = (base + static_cast<SIZE_T>(props.cbPrefix) + align - 1) / align * align - base;
    const SIZE_T stride = BufferStride(props);
    if (stride == 0 || first + static_cast<SIZE_T>(props.cbBuffer) > m_cbExternal) return 0;
    return 1 + (m_cbExternal - first - static_cast<SIZE_T>(props.cbBuffer)) / stride;
}

CMemAllocator::~CMemAllocator()
{
    // Every sample holds a reference, so all of them are back by now.
    FreeBuffers();
}

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual) return E_POINTER;
    if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0) return E_INVALIDARG;
    if (!IsPowerOfTwo(pRequest->cbAlign)) return VFW_E_BADALIGN;
    CSrwExclusiveLock lock(&m_Lock);
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    // Equal sizes mean that no sample is out; this also holds before the first Commit, when both
    // lists are empty.
    if (m_Free.size() != m_Samples.size()) return VFW_E_BUFFERS_OUTSTANDING;
    ALLOCATOR_PROPERTIES granted = *pRequest;
    if (granted.cBuffers < m_cMinimumBuffers) granted.cBuffers = m_cMinimumBuffers;
    if (m_pExternal) {
        const SIZE_T fit = ExternalCapacity(granted);
        if (fit == 0) return E_OUTOFMEMORY;
        // CreateOver sets the minimum to 1 and fit is at least 1 here, so this cut never goes
        // below the minimum.
        if (static_cast<SIZE_T>(granted.cBuffers) > fit) granted.cBuffers = static_cast<LONG>(fit);
    }
    // New properties need new buffers at the next Commit.
    if (m_pMemory && (granted.cBuffers != m_Props.cBuffers || granted.cbBuffer != m_Props.cbBuffer ||
                      granted.cbAlign != m_Props.cbAlign || granted.cbPrefix != m_Props.cbPrefix))
        FreeBuffers();
    m_Props = granted;
    m_bPropsSet = true;
    *pActual = granted;
    return S_OK;
}

// Before the first successful SetProperties every field is zero.
STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    CSrwExclusiveLock lock(&m_Lock);
    *pProps = m_Props;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Commit()
{
    CSrwExclusiveLock lock(&m_Lock);
    if (m_bCommitted) return S_OK;
    if (!m_bPropsSet) return VFW_E_SIZENOTSET;
    // The block is still there when a Commit follows a Decommit with samples out; they then return
    // to the same free list.
    if (!m_pMemory) {
        const SIZE_T align = static_cast<SIZE_T>(m_Props.cbAlign);
        const SIZE_T stride = BufferStride(m_Props);
        const SIZE_T count = static_cast<SIZE_T>(m_Props.cBuffers);
        // Keeps stride * count + align from wrapping round to a small allocation.
        if (stride != 0 && count > (static_cast<SIZE_T>(-1) - align) / stride) return E_OUTOFMEMORY;
        // VirtualAlloc's page alignment covers any cbAlign up to a page; the
        // slack of one more alignment unit covers larger ones.
        m_pMemory = m_pExternal ? m_pExternal
                                : static_cast<BYTE*>(VirtualAlloc(nullptr, stride * count + align,
                                                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!m_pMemory) return E_OUTOFMEMORY;
        // The same rounding as in ExternalCapacity, so the count granted there fits here.
        const UINT_PTR first = (reinterpret_cast<UINT_PTR>(m_pMemory) + m_Props.cbPrefix + align - 1) / align * align;
        try {
            m_Samples.reserve(count);
            m_Free.reserve(count);
            for (SIZE_T i = 0; i < count; ++i) {
                m_Samples.push_back(std::make_unique<CMediaSample>(
                    this, reinterpret_cast<BYTE*>(first + i * stride), m_Props.cbBuffer));
                m_Free.push_back(m_Samples.back().get());
            }
        } catch (const std::bad_alloc&) {
            // Drops the samples made so far and nulls m_pMemory, so a later Commit starts afresh.
            FreeBuffers();
            return E_OUTOFMEMORY;
        }
    }
    m_bCommitted = true;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Decommit()
{
    {
        CSrwExclusiveLock lock(&m_Lock);
        if (!m_bCommitted) return S_OK;
        m_bCommitted = false;
        // With samples still out, the last ReleaseBuffer frees the memory instead.
        if (m_Free.size() == m_Samples.size()) FreeBuffers();
    }
    // Wakes every waiter, since each must see the cleared flag and return VFW_E_NOT_COMMITTED.
    WakeAllConditionVariable(&m_cvFree);
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample* sample = nullptr;
    {
        CSrwExclusiveLock lock(&m_Lock);
        // The wait gives up the lock, so another thread may take the buffer or decommit first;
        // both conditions are tested again after each wake.
        for (;;) {
            if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
            if (!m_Free.empty()) break;
            if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
            SleepConditionVariableSRW(&m_cvFree, &m_Lock, INFINITE, 0);
        }
        sample = m_Free.back();
        m_Free.pop_back();
    }
    // The sample keeps us alive until it comes back.
    NonDelegatingAddRef();
    sample->AddRef();
    // An end time without a start time is dropped.
    sample->SetTime(pStartTime, pStartTime ? pEndTime : nullptr);
    *ppBuffer = sample;
    return S_OK;
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (!pBuffer) return E_POINTER;
    {
        CSrwExclusiveLock lock(&m_Lock);
        // Our samples come here from their last Release, once each; anything else is refused.
        CMediaSample* sample = nullptr;
        for (const auto& ours : m_Samples)
            if (static_cast<IMediaSample*>(ours.get()) == pBuffer) sample = ours.get();
        if (!sample || m_Free.size() == m_Samples.size()) return E_INVALIDARG;
        m_Free.push_back(sample);
        // The last sample back after a Decommit frees the block; after a new Commit the buffers
        // stay.
        if (!m_bCommitted && m_Free.size() == m_Samples.size()) FreeBuffers();
    }
    WakeConditionVariable(&m_cvFree);
    // Gives back the reference GetBuffer took. It may delete this object, so it comes after the
    // lock is released and the waiter woken, and no member is touched afterwards.
    NonDelegatingRelease();
    return S_OK;
}

void CMemAllocator::FreeBuffers()
{
    // m_Free points into m_Samples, so it is emptied first. The caller's memory is only let go,
    // never freed, and the null m_pMemory makes the next Commit build anew.
    m_Free.clear();
    m_Samples.clear();
    if (m_pMemory && m_pMemory != m_pExternal) VirtualFree(m_pMemory, 0, MEM_RELEASE);
    m_pMemory = nullptr;
}

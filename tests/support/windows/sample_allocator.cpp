/*
 * Wraps one platform memory allocator: Open creates, sizes and commits it once, GetSample then
 * takes free buffers without blocking, and destruction decommits it.
 */
#include "sample_allocator.h"

#include <uuids.h>

namespace orvane_test {

SampleAllocator::~SampleAllocator()
{
    // Decommit frees the buffers once every sample handed out is back.
    if (m_allocator) m_allocator->Decommit();
}

HRESULT SampleAllocator::Open(LONG count, LONG size)
{
    // One allocator per object: a second Open is refused, even after a first that failed past
    // creation.
    if (m_allocator) return E_UNEXPECTED;
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  m_allocator.PutVoid());
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES request = {count, size, 1, 0};
    hr = m_allocator->SetProperties(&request, &m_granted);
    if (FAILED(hr)) return hr;
    return m_allocator->Commit();
}

SamplePtr SampleAllocator::GetSample()
{
    IMediaSample* sample = nullptr;
    // AM_GBF_NOWAIT makes an exhausted pool fail at once, where a plain GetBuffer would block the
    // test.
    if (!m_allocator || FAILED(m_allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT))) return SamplePtr();
    return SamplePtr::Adopt(sample);
}

}  // namespace orvane_test

/*
 * CGuardedAllocator: an IMemAllocator whose every buffer ends exactly where
 * an inaccessible page begins, as the frame buffers of a host or a source
 * may: a plug-in that touches one byte past a buffer faults at once instead
 * of going unnoticed in the next buffer's memory. It grants the buffers and
 * the size asked for (at least one buffer), alignment 1 and no prefix, and
 * hands out the kit's samples. Upstream and downstream tests offer it where
 * the memory allocator would be used.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_GUARDED_ALLOCATOR_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_GUARDED_ALLOCATOR_H

#include <memory>
#include <vector>

#include "guarded_buffer.h"
#include "kit/streams.h"

namespace kit_test {

class CGuardedAllocator : public CUnknown, public IMemAllocator {
public:
    // A new allocator with one reference.
    static CGuardedAllocator* Create();

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    CGuardedAllocator();
    ~CGuardedAllocator() override;

    CRITICAL_SECTION m_lock;
    CONDITION_VARIABLE m_returned;
    ALLOCATOR_PROPERTIES m_props = {};
    bool m_propsSet = false;
    bool m_committed = false;
    std::vector<std::unique_ptr<orvane_test::GuardedBuffer>> m_buffers;
    std::vector<std::unique_ptr<CMediaSample>> m_samples;
    std::vector<CMediaSample*> m_free;
};

}  // namespace kit_test

#endif

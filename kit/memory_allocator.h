/*
 * CMemAllocator: IMemAllocator over buffers in one block of memory, made at
 * Commit and kept until Decommit has seen every sample come back, so a
 * stream reuses the same memory for all its frames.
 *
 * The platform's memory allocator does the same job; this one waits for a
 * free buffer on a condition variable, with no kernel object in the
 * uncontended path (under Wine every event or semaphore call is a round trip
 * to the wineserver, about 20 us, twice per sample).
 *
 * Locking: one lock guards the properties, the commit state and the free
 * list; GetBuffer waits under it, and ReleaseBuffer and Decommit wake it.
 * Each sample out holds one reference to the allocator.
 */
#ifndef ORVANE_KIT_MEMORY_ALLOCATOR_H
#define ORVANE_KIT_MEMORY_ALLOCATOR_H

#include <windows.h>
#include <strmif.h>

#include <memory>
#include <vector>

#include "kit/com_object.h"
#include "kit/media_sample.h"

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    // A new allocator with one reference, or E_OUTOFMEMORY. It grants at
    // least cMinimumBuffers buffers, whatever is asked: for a pin that keeps
    // samples after Receive returns (a renderer that writes on a thread of its
    // own), so upstream still finds a free buffer meanwhile.
    static HRESULT Create(IMemAllocator** ppAllocator, LONG cMinimumBuffers = 1);
    // A new allocator with one reference whose buffers lie in cbMemory bytes
    // at pMemory, which the caller owns and keeps until the allocator is gone
    // (memory shared with another process, a device's buffers). It grants as
    // many of the buffers asked for as fit; E_OUTOFMEMORY when not one does.
    static HRESULT CreateOver(IMemAllocator** ppAllocator, BYTE* pMemory, SIZE_T cbMemory);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while
    // samples of the last commit are out, VFW_E_BADALIGN for an alignment
    // that is not a power of two, E_INVALIDARG for negative counts or sizes.
    // Grants what is asked, with at least the minimum number of buffers.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    // Makes the buffers (unless the last commit's memory is still there).
    // VFW_E_SIZENOTSET before SetProperties, E_OUTOFMEMORY.
    STDMETHODIMP Commit() override;
    // GetBuffer fails from now on (waiters included); the memory goes once
    // every sample is back.
    STDMETHODIMP Decommit() override;
    // Waits for a free buffer; VFW_E_TIMEOUT at once with AM_GBF_NOWAIT when
    // none is free, VFW_E_NOT_COMMITTED when not (or no longer) committed.
    // The sample comes with the times given, or none.
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                           DWORD dwFlags) override;
    // Called by a sample of ours whose last reference went.
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    CMemAllocator(LONG cMinimumBuffers, BYTE* pExternal, SIZE_T cbExternal);
    ~CMemAllocator() override;

    // The distance from one buffer to the next for the properties, and how
    // many such buffers fit the caller's memory.
    static SIZE_T BufferStride(const ALLOCATOR_PROPERTIES& props);
    SIZE_T ExternalCapacity(const ALLOCATOR_PROPERTIES& props) const;

    // Under m_Lock: frees the memory and the samples; every sample is back.
    void FreeBuffers();

    SRWLOCK m_Lock;               // not re-entrant: nothing under it calls out
    CONDITION_VARIABLE m_cvFree;  // a sample came back, or the allocator was decommitted
    const LONG m_cMinimumBuffers;
    ALLOCATOR_PROPERTIES m_Props;
    bool m_bPropsSet;
    bool m_bCommitted;
    BYTE* m_pMemory;  // the block of every buffer (VirtualAlloc'd, or the caller's), or null
    BYTE* const m_pExternal;  // the caller's memory, or null
    const SIZE_T m_cbExternal;
    std::vector<std::unique_ptr<CMediaSample>> m_Samples;
    std::vector<CMediaSample*> m_Free;  // capacity for every sample, so returning one allocates nothing
};

#endif

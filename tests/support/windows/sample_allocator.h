/*
 * Real media samples for tests: an instance of the platform's memory
 * allocator (CLSID_MemoryAllocator), sized and committed, and the samples it
 * hands out, each released when its SamplePtr goes. COM must be initialised
 * on the thread for as long as the allocator lives.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_SAMPLE_ALLOCATOR_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_SAMPLE_ALLOCATOR_H

#include <windows.h>
#include <strmif.h>

#include "com_ptr.h"

namespace orvane_test {

using SamplePtr = ComPtr<IMediaSample>;

class SampleAllocator {
public:
    SampleAllocator() = default;
    ~SampleAllocator();
    SampleAllocator(const SampleAllocator&) = delete;
    SampleAllocator& operator=(const SampleAllocator&) = delete;

    // Creates the allocator, asks for `count` buffers of `size` bytes (alignment 1,
    // no prefix) and commits it. The first failing call's result.
    HRESULT Open(LONG count, LONG size);
    // A sample with no times and no flags (GetBuffer), or null when none is free.
    SamplePtr GetSample();
    // What the allocator granted.
    const ALLOCATOR_PROPERTIES& Granted() const { return m_granted; }

private:
    ComPtr<IMemAllocator> m_allocator;
    ALLOCATOR_PROPERTIES m_granted = {};
};

}  // namespace orvane_test

#endif

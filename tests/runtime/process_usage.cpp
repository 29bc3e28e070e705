// MeasureProcessUsage: see process_usage.h.
#include "process_usage.h"

#include <windows.h>

#include <vector>

namespace orvane_test {

namespace {

uint64_t CommittedPrivateBytes()
{
    uint64_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;  // the top of the address space
        address = next;
    }
    return total;
}

// Handle values are multiples of 4, handed out lowest free first, so the open
// ones lie close together: the probe ends after a long run of values that are
// not handles, past the highest one seen.
uint32_t OpenHandles()
{
    constexpr ULONG_PTR kStep = 4;
    constexpr ULONG_PTR kEmptyRunToStop = 4096 * kStep;
    uint32_t count = 0;
    ULONG_PTR lastOpen = 0;
    for (ULONG_PTR value = kStep; value - lastOpen <= kEmptyRunToStop; value += kStep) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            lastOpen = value;
        }
    }
    return count;
}

// Slots no one holds, counted by taking them all; the total is the
// platform's (1088 on Windows), so slots in use are what TlsAlloc could not get.
uint32_t TlsSlotsInUse()
{
    constexpr uint32_t kPlatformSlots = TLS_MINIMUM_AVAILABLE + 1024;
    std::vector<DWORD> taken;
    taken.reserve(kPlatformSlots);
    for (DWORD slot; taken.size() < kPlatformSlots && (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
        taken.push_back(slot);
    for (DWORD slot : taken) TlsFree(slot);
    return kPlatformSlots - static_cast<uint32_t>(taken.size());
}

}  // namespace

ProcessUsage MeasureProcessUsage()
{
    ProcessUsage usage;
    usage.handles = OpenHandles();
    usage.tlsSlots = TlsSlotsInUse();
    usage.privateBytes = CommittedPrivateBytes();
    return usage;
}

}  // namespace orvane_test

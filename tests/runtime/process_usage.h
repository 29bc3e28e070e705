/*
 * What this process holds, measured the way Wine can answer it: committed
 * private memory by a VirtualQuery walk of the address space, open handles
 * by probing handle values with GetHandleInformation (Wine answers 0 from
 * GetProcessHandleCount and PROCESS_MEMORY_COUNTERS_EX::PrivateUsage), and
 * TLS slots in use by taking every free one and giving them back.
 */
#ifndef ORVANE_TESTS_STRESS_LEAKS_PROCESS_USAGE_H
#define ORVANE_TESTS_STRESS_LEAKS_PROCESS_USAGE_H

#include <cstdint>

namespace orvane_test {

struct ProcessUsage {
    uint64_t privateBytes = 0;  // committed private pages (heaps, stacks, VirtualAlloc)
    uint32_t handles = 0;       // open kernel handles
    uint32_t tlsSlots = 0;      // TLS slots in use; a process has about a thousand
};

ProcessUsage MeasureProcessUsage();

}  // namespace orvane_test

#endif

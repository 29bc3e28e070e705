/*
 * The instruction sets the effects' loops are written for, and which of them
 * this processor and its operating system can run. Each loop exists as plain
 * C++ (the reference every other form must match byte for byte) and in the
 * vector forms that pay off for it; an effect picks the widest form the
 * machine has when an instance is created. A 32-bit plug-in loaded by an old
 * host on an old processor still runs: SSE2 is all the 32-bit build assumes.
 */
#ifndef ORVANE_PLUGINS_COMMON_SIMD_PATH_H
#define ORVANE_PLUGINS_COMMON_SIMD_PATH_H

#if defined(__i386__) || defined(__x86_64__)
#define ORVANE_FF_X86 1
#endif

namespace orvane_ff {

// In order of width: a path includes everything the ones before it use.
enum class SimdPath {
    Scalar,  // plain C++, on any processor
    Sse2,    // the x86 baseline: every 32-bit build assumes it, as x86-64 does
    Ssse3,   // byte shuffles (pshufb) and byte multiply-adds (pmaddubsw)
    Avx2,    // the same on 32-byte registers
    Avx512,  // 64-byte registers with byte and word operations (AVX-512 F, BW) and byte permutes across the register (VBMI)
};

// The widest path this processor and operating system run: cpuid for the
// instructions, xgetbv for the operating system saving the 32- and 64-byte
// registers and the mask registers. Asked once per process.
SimdPath BestSimdPath();

// True when `path` is no wider than BestSimdPath().
bool SimdPathRuns(SimdPath path);

// "scalar", "sse2", "ssse3", "avx2", "avx512".
const char* SimdPathName(SimdPath path);

}  // namespace orvane_ff

#endif

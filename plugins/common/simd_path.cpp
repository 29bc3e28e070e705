// Which vector instructions this machine runs, asked of the processor itself.
#include "simd_path.h"

#ifdef ORVANE_FF_X86
#include <cpuid.h>
#endif

namespace orvane_ff {

namespace {

#ifdef ORVANE_FF_X86
// The operating system's saved-state mask (XCR0), which says whether it saves
// the 16- and 32-byte registers across thread switches. Read with the raw
// opcode, so no function here needs to be compiled for AVX.
unsigned long long SavedStateMask()
{
    unsigned eax, edx;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

SimdPath AskProcessor()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return SimdPath::Scalar;
    if ((edx & bit_SSE2) == 0) return SimdPath::Scalar;
    if ((ecx & bit_SSSE3) == 0) return SimdPath::Sse2;
    // AVX2 needs the processor (leaf 7) and an operating system that saves
    // the upper halves of the registers (OSXSAVE, then XCR0 bits 1 and 2);
    // AVX-512 also the mask registers and the 64-byte halves (bits 5 to 7).
    const bool osSaves = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0;
    const unsigned long long saved = osSaves ? SavedStateMask() : 0;
    unsigned eax7, ebx7, ecx7, edx7;
    if ((saved & 0x06) != 0x06 || !__get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7) || (ebx7 & bit_AVX2) == 0)
        return SimdPath::Ssse3;
    const bool avx512 = (ebx7 & bit_AVX512F) != 0 && (ebx7 & bit_AVX512BW) != 0 && (ecx7 & bit_AVX512VBMI) != 0;
    return avx512 && (saved & 0xE6) == 0xE6 ? SimdPath::Avx512 : SimdPath::Avx2;
}
#else
SimdPath AskProcessor()
{
    return SimdPath::Scalar;
}
#endif

// Asked at load: the answer never changes in a process, and a namespace-scope
// value needs no thread-safe static guard (which would bring the thread runtime in).
const SimdPath g_bestPath = AskProcessor();

}  // namespace

SimdPath BestSimdPath()
{
    return g_bestPath;
}

bool SimdPathRuns(SimdPath path)
{
    return static_cast<int>(path) <= static_cast<int>(g_bestPath);
}

const char* SimdPathName(SimdPath path)
{
    switch (path) {
    case SimdPath::Scalar:
        return "scalar";
    case SimdPath::Sse2:
        return "sse2";
    case SimdPath::Ssse3:
        return "ssse3";
    case SimdPath::Avx2:
        return "avx2";
    case SimdPath::Avx512:
        return "avx512";
    }
    return "?";
}

}  // namespace orvane_ff

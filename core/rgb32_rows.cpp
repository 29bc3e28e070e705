// 24-bit rows to packed 32-bit pixels and back, see rgb32_rows.h.
#include "core/rgb32_rows.h"

#include <cstddef>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#define ORVANE_CORE_X86 1
#include <cpuid.h>
#include <tmmintrin.h>
#endif

namespace orvane {

namespace {

void ExpandRowPlain(const uint8_t* in, uint8_t* out, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0xFF;
    }
}

void NarrowRowPlain(const uint8_t* in, uint8_t* out, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

#ifdef ORVANE_CORE_X86
// Compiled for SSSE3 alone, and realigning the stack on entry: 32-bit Windows
// threads may arrive with it aligned to 4 bytes only.
#define ORVANE_SSSE3 __attribute__((target("ssse3"), force_align_arg_pointer))

// 16 pixels a step, four of them in each register: each load takes 16 bytes
// of which the shuffle uses 12, so the last one reads 4 bytes into the next
// pixels, and a step is taken only while 18 pixels are left (52 of their 54
// bytes read). The rest go through the plain loop.
ORVANE_SSSE3 void ExpandRowSsse3(const uint8_t* in, uint8_t* out, size_t pixels)
{
    // Four 3-byte pixels from the low 12 bytes of a register into four 4-byte lanes.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t done = 0;
    for (; pixels - done >= 18; done += 16, in += 48, out += 64) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * quarter));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * quarter),
                             _mm_or_si128(_mm_shuffle_epi8(four, spread), alpha));
        }
    }
    ExpandRowPlain(in, out, pixels - done);
}

// 16 pixels a step: each 16-byte store holds four pixels' 12 bytes and 4
// bytes that the next store writes over, so the last one writes 4 bytes into
// the next pixels, and a step is taken only while 18 pixels are left (52 of
// their 54 bytes written, the rest after them). Filler and whatever follows
// the row are never written.
ORVANE_SSSE3 void NarrowRowSsse3(const uint8_t* in, uint8_t* out, size_t pixels)
{
    // Four 4-byte pixels into the low 12 bytes, alpha dropped.
    const __m128i gather = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t done = 0;
    for (; pixels - done >= 18; done += 16, in += 64, out += 48) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * quarter));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12 * quarter), _mm_shuffle_epi8(four, gather));
        }
    }
    NarrowRowPlain(in, out, pixels - done);
}

RowLoop AskProcessor()
{
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSSE3) != 0 ? RowLoop::Ssse3 : RowLoop::Plain;
}
#else
RowLoop AskProcessor()
{
    return RowLoop::Plain;
}
#endif

// Asked at load: a namespace-scope value needs no thread-safe static guard.
const RowLoop g_bestLoop = AskProcessor();

using RowFunction = void (*)(const uint8_t* in, uint8_t* out, size_t pixels);

struct RowFunctions {
    RowFunction expand, narrow;
};

// The loops asked for, or the plain ones where the processor does not run them.
RowFunctions RowFunctionsOf(RowLoop loop)
{
#ifdef ORVANE_CORE_X86
    if (loop == RowLoop::Ssse3 && RowLoopRuns(loop)) return {ExpandRowSsse3, NarrowRowSsse3};
#endif
    (void)loop;
    return {ExpandRowPlain, NarrowRowPlain};
}

}  // namespace

RowLoop BestRowLoop()
{
    return g_bestLoop;
}

bool RowLoopRuns(RowLoop loop)
{
    return loop == RowLoop::Plain || g_bestLoop == RowLoop::Ssse3;
}

void ExpandTo32(const FrameRows& rows, const uint8_t* buffer, uint8_t* pixels, RowLoop loop)
{
    const RowFunction expand = RowFunctionsOf(loop).expand;
    const size_t width = static_cast<size_t>(rows.rowBytes / 3u), stride = static_cast<size_t>(rows.stride);
    for (uint64_t row = 0; row < rows.height; ++row, buffer += stride, pixels += width * 4u) expand(buffer, pixels, width);
}

void NarrowTo24(const FrameRows& rows, const uint8_t* pixels, uint8_t* buffer, const uint8_t* filler, RowLoop loop)
{
    const RowFunction narrow = RowFunctionsOf(loop).narrow;
    const size_t width = static_cast<size_t>(rows.rowBytes / 3u), stride = static_cast<size_t>(rows.stride);
    const size_t rowBytes = static_cast<size_t>(rows.rowBytes);
    for (uint64_t row = 0; row < rows.height; ++row, pixels += width * 4u, buffer += stride) {
        narrow(pixels, buffer, width);
        if (filler) {
            std::memcpy(buffer + rowBytes, filler + rowBytes, stride - rowBytes);
            filler += stride;
        }
    }
}

}  // namespace orvane

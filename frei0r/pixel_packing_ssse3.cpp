/*
 * The SSSE3 forms of the row conversions, 16 pixels a block: four 16-byte
 * registers of BGRA against three of BGR, each register's pixels moved by
 * one byte shuffle. Compiled with -mssse3 alone; nothing here but the two
 * entry points has external linkage. Packed rows are stored past the caches
 * where they are aligned, as the AVX2 form explains.
 */
#include "pixel_packing.h"

#include <immintrin.h>

namespace orvane_bridge {

namespace {

constexpr std::size_t kBlock = 16;

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreStreamed(uint8_t* p, __m128i v)
{
    if ((reinterpret_cast<uintptr_t>(p) & 15) == 0)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    else
        Store(p, v);
}

}  // namespace

std::size_t PackRowSsse3(const uint8_t* bgra, uint8_t* bgr, std::size_t pixels)
{
    // Four pixels' colour bytes to the register's first 12 bytes, zeros after.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const std::size_t blocks = pixels / kBlock;
    for (std::size_t b = 0; b < blocks; ++b, bgra += 4 * kBlock, bgr += 3 * kBlock) {
        const __m128i p0 = _mm_shuffle_epi8(Load(bgra), pack);
        const __m128i p1 = _mm_shuffle_epi8(Load(bgra + 16), pack);
        const __m128i p2 = _mm_shuffle_epi8(Load(bgra + 32), pack);
        const __m128i p3 = _mm_shuffle_epi8(Load(bgra + 48), pack);
        StoreStreamed(bgr, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
        StoreStreamed(bgr + 16, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
        StoreStreamed(bgr + 32, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
    }
    _mm_sfence();
    return blocks * kBlock;
}

std::size_t UnpackRowSsse3(const uint8_t* bgr, const uint8_t* alpha, uint8_t* bgra, std::size_t pixels)
{
    // A register's first 12 bytes as four pixels, their alpha bytes zero.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const std::size_t blocks = pixels / kBlock;
    for (std::size_t b = 0; b < blocks; ++b, bgr += 3 * kBlock, alpha += 4 * kBlock, bgra += 4 * kBlock) {
        const __m128i in0 = Load(bgr), in1 = Load(bgr + 16), in2 = Load(bgr + 32);
        const __m128i c0 = _mm_shuffle_epi8(in0, spread);
        const __m128i c1 = _mm_shuffle_epi8(_mm_alignr_epi8(in1, in0, 12), spread);
        const __m128i c2 = _mm_shuffle_epi8(_mm_alignr_epi8(in2, in1, 8), spread);
        const __m128i c3 = _mm_shuffle_epi8(_mm_srli_si128(in2, 4), spread);
        // Alpha is read before its pixels are written: it may be the output itself.
        const __m128i a0 = _mm_and_si128(Load(alpha), alphaBytes);
        const __m128i a1 = _mm_and_si128(Load(alpha + 16), alphaBytes);
        const __m128i a2 = _mm_and_si128(Load(alpha + 32), alphaBytes);
        const __m128i a3 = _mm_and_si128(Load(alpha + 48), alphaBytes);
        Store(bgra, _mm_or_si128(c0, a0));
        Store(bgra + 16, _mm_or_si128(c1, a1));
        Store(bgra + 32, _mm_or_si128(c2, a2));
        Store(bgra + 48, _mm_or_si128(c3, a3));
    }
    return blocks * kBlock;
}

}  // namespace orvane_bridge

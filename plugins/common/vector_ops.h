/*
 * The vector operations the effects' loops are written in, once for 16-byte
 * registers (SSE2, and SSSE3's byte shuffles) and once for 32-byte ones
 * (AVX2), so one loop template serves every width; and the little of
 * 64-byte ones (AVX-512) that loops of their own share with those.
 *
 * Include only in the files that hold a loop for one instruction set, each
 * compiled for that set alone (-mssse3, -mavx2, -mavx512*: see
 * plugins/CMakeLists.txt), and use nothing of the standard library there:
 * everything in those files has internal linkage, so no function compiled
 * for a wider set can stand in for the baseline one of the same name
 * elsewhere in the module.
 *
 * A register is a row of 16-byte lanes; the byte and word operations work in
 * each lane alike, as the 32-byte instructions do. LoadPixelLanes and
 * StorePixelLanes put five 3-byte pixels (15 bytes) in each lane, the 16th
 * byte filler; a loop that loads whole registers gives each lane its own
 * pattern with the 32-byte form of Lanes.
 */
#ifndef ORVANE_PLUGINS_COMMON_VECTOR_OPS_H
#define ORVANE_PLUGINS_COMMON_VECTOR_OPS_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#define ORVANE_FF_INLINE inline __attribute__((always_inline))

namespace orvane_ff {
namespace {

// x86-32 code has eight vector registers (x86-64 code sixteen, or thirty-two
// with AVX-512): a loop with more constants and working values than that is
// laid out differently there, or the compiler spills and reloads them.
#if defined(__i386__)
constexpr bool kEightVectorRegisters = true;
#else
constexpr bool kEightVectorRegisters = false;
#endif

// Makes `pointer` opaque to the compiler: what it points to is read again
// after this, not kept in registers from before.
template <class T>
ORVANE_FF_INLINE void ReadAgainThrough(const T*& pointer)
{
    __asm__("" : "+r"(pointer));
}

#ifdef __SSE2__
struct Sse2Ops {
    using V = __m128i;
    static constexpr std::size_t kBytes = 16;
    static constexpr std::size_t kLanes = 1;

    static ORVANE_FF_INLINE V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static ORVANE_FF_INLINE void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static ORVANE_FF_INLINE V Bytes(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static ORVANE_FF_INLINE V Words(uint16_t w) { return _mm_set1_epi16(static_cast<short>(w)); }
    static ORVANE_FF_INLINE V Zero() { return _mm_setzero_si128(); }
    static ORVANE_FF_INLINE V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static ORVANE_FF_INLINE V And(V a, V b) { return _mm_and_si128(a, b); }
    static ORVANE_FF_INLINE V Or(V a, V b) { return _mm_or_si128(a, b); }
    // a where the mask byte is 0, b where it is 0xFF.
    static ORVANE_FF_INLINE V Blend(V a, V b, V mask) { return Or(_mm_andnot_si128(mask, a), And(mask, b)); }
    static ORVANE_FF_INLINE V SubSatU8(V a, V b) { return _mm_subs_epu8(a, b); }
    static ORVANE_FF_INLINE V MinU8(V a, V b) { return _mm_min_epu8(a, b); }
    static ORVANE_FF_INLINE V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static ORVANE_FF_INLINE V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static ORVANE_FF_INLINE V PackSatU8(V a, V b) { return _mm_packus_epi16(a, b); }
    static ORVANE_FF_INLINE V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static ORVANE_FF_INLINE V AddSatU16(V a, V b) { return _mm_adds_epu16(a, b); }
    static ORVANE_FF_INLINE V SubSatU16(V a, V b) { return _mm_subs_epu16(a, b); }
    static ORVANE_FF_INLINE V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static ORVANE_FF_INLINE V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static ORVANE_FF_INLINE V ShiftRight16(V a, __m128i count) { return _mm_srl_epi16(a, count); }
    static ORVANE_FF_INLINE V ShiftRight16By4(V a) { return _mm_srli_epi16(a, 4); }
    static ORVANE_FF_INLINE V ShiftRight16By8(V a) { return _mm_srli_epi16(a, 8); }
    // 0xFF where the signed byte of a is greater than that of b.
    static ORVANE_FF_INLINE V GreaterThan8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
};
#endif

#ifdef __SSSE3__
struct Ssse3Ops : Sse2Ops {
    // The same 16 bytes in every lane.
    static ORVANE_FF_INLINE V Lanes(const uint8_t (&bytes)[16]) { return Load(bytes); }
    // Lane k from bytes 16 k .. 16 k + 15 (here only lane 0).
    static ORVANE_FF_INLINE V Lanes(const uint8_t (&lanes)[32]) { return Load(lanes); }
    // Byte i of each lane becomes byte index[i] of that lane (0 where index[i] is negative).
    static ORVANE_FF_INLINE V Shuffle(V a, V index) { return _mm_shuffle_epi8(a, index); }
    // Adjacent pairs of unsigned bytes of a times signed bytes of b, summed to words.
    static ORVANE_FF_INLINE V MulAddPairs(V unsignedBytes, V signedBytes)
    {
        return _mm_maddubs_epi16(unsignedBytes, signedBytes);
    }
    // Lane k from the 16 bytes at p + 15 k: lanes of five whole pixels.
    static ORVANE_FF_INLINE V LoadPixelLanes(const uint8_t* p) { return Load(p); }
    // Lane k reversed: lane k from the 16 bytes at p + 15 (kLanes - 1 - k).
    static ORVANE_FF_INLINE V LoadPixelLanesReversed(const uint8_t* p) { return Load(p); }
    // Lane k to the 16 bytes at p + 15 k, in order of k: each lane's 16th
    // byte is written over by the next lane.
    static ORVANE_FF_INLINE void StorePixelLanes(uint8_t* p, V v) { Store(p, v); }
};
#endif

#ifdef __AVX2__
struct Avx2Ops {
    using V = __m256i;
    static constexpr std::size_t kBytes = 32;
    static constexpr std::size_t kLanes = 2;

    static ORVANE_FF_INLINE V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static ORVANE_FF_INLINE void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static ORVANE_FF_INLINE V Bytes(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static ORVANE_FF_INLINE V Words(uint16_t w) { return _mm256_set1_epi16(static_cast<short>(w)); }
    static ORVANE_FF_INLINE V Zero() { return _mm256_setzero_si256(); }
    static ORVANE_FF_INLINE V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static ORVANE_FF_INLINE V And(V a, V b) { return _mm256_and_si256(a, b); }
    static ORVANE_FF_INLINE V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static ORVANE_FF_INLINE V Blend(V a, V b, V mask) { return _mm256_blendv_epi8(a, b, mask); }
    static ORVANE_FF_INLINE V SubSatU8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static ORVANE_FF_INLINE V MinU8(V a, V b) { return _mm256_min_epu8(a, b); }
    static ORVANE_FF_INLINE V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static ORVANE_FF_INLINE V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static ORVANE_FF_INLINE V PackSatU8(V a, V b) { return _mm256_packus_epi16(a, b); }
    static ORVANE_FF_INLINE V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static ORVANE_FF_INLINE V AddSatU16(V a, V b) { return _mm256_adds_epu16(a, b); }
    static ORVANE_FF_INLINE V SubSatU16(V a, V b) { return _mm256_subs_epu16(a, b); }
    static ORVANE_FF_INLINE V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static ORVANE_FF_INLINE V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static ORVANE_FF_INLINE V ShiftRight16(V a, __m128i count) { return _mm256_srl_epi16(a, count); }
    static ORVANE_FF_INLINE V ShiftRight16By4(V a) { return _mm256_srli_epi16(a, 4); }
    static ORVANE_FF_INLINE V ShiftRight16By8(V a) { return _mm256_srli_epi16(a, 8); }
    static ORVANE_FF_INLINE V GreaterThan8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }

    static ORVANE_FF_INLINE V Lanes(const uint8_t (&bytes)[16])
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    }
    static ORVANE_FF_INLINE V Lanes(const uint8_t (&lanes)[32]) { return Load(lanes); }
    static ORVANE_FF_INLINE V Shuffle(V a, V index) { return _mm256_shuffle_epi8(a, index); }
    static ORVANE_FF_INLINE V MulAddPairs(V unsignedBytes, V signedBytes)
    {
        return _mm256_maddubs_epi16(unsignedBytes, signedBytes);
    }
    // Two loads and a blend: no shuffle, which the loops have plenty of.
    static ORVANE_FF_INLINE V LoadPixelLanes(const uint8_t* p) { return TwoHalves(p, p + 15); }
    static ORVANE_FF_INLINE V LoadPixelLanesReversed(const uint8_t* p) { return TwoHalves(p + 15, p); }
    static ORVANE_FF_INLINE void StorePixelLanes(uint8_t* p, V v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 15), _mm256_extracti128_si256(v, 1));
    }

private:
    static ORVANE_FF_INLINE V TwoHalves(const uint8_t* low, const uint8_t* high)
    {
        const V a = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)));
        const V b = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high)));
        return _mm256_blend_epi32(a, b, 0xF0);
    }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__)
// 64-byte registers, with what the loops written in these operations use.
struct Avx512Ops {
    using V = __m512i;
    static constexpr std::size_t kBytes = 64;

    static ORVANE_FF_INLINE V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static ORVANE_FF_INLINE void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
};
#endif

}  // namespace
}  // namespace orvane_ff

#endif

/*
 * The AVX2 forms of the row conversions, 32 pixels a block. Eight pixels'
 * 24 colour bytes are six 32-bit words, so the words move across the
 * register's two lanes with permutes and blends, and the bytes within each
 * lane with one shuffle. Compiled with -mavx2 alone; nothing here but the
 * two entry points has external linkage.
 *
 * Packed rows go to the worker, another process, most often on another
 * core: they are stored past this core's caches where the row allows
 * (aligned stores), so the worker reads them from memory instead of fetching
 * every line from this core (measured on 1080p frames: a frame's whole way
 * through the bridge some 2.2 ms, streamed some 1.5 ms).
 */
#include "pixel_packing.h"

#include <immintrin.h>

namespace orvane_bridge {

namespace {

constexpr std::size_t kBlock = 32;

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
// Past the caches when aligned; a row aligned at its start stays aligned at every store.
inline void StoreStreamed(uint8_t* p, __m256i v)
{
    if ((reinterpret_cast<uintptr_t>(p) & 31) == 0)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    else
        Store(p, v);
}
inline __m256i Words(int a, int b, int c, int d, int e, int f, int g, int h)
{
    return _mm256_setr_epi32(a, b, c, d, e, f, g, h);
}

}  // namespace

std::size_t PackRowAvx2(const uint8_t* bgra, uint8_t* bgr, std::size_t pixels)
{
    // In each lane, four pixels' colour bytes to its first three words.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Words 0-2 and 4-6 hold a group's six words W0..W5.
    const __m256i first6 = Words(0, 1, 2, 4, 5, 6, 0, 0);    // W0..W5 at 0..5
    const __m256i first2At6 = Words(0, 0, 0, 0, 0, 0, 0, 1); // W0, W1 at 6, 7
    const __m256i from2 = Words(2, 4, 5, 6, 0, 0, 0, 0);     // W2..W5 at 0..3
    const __m256i first4At4 = Words(0, 0, 0, 0, 0, 1, 2, 4); // W0..W3 at 4..7
    const __m256i from4 = Words(5, 6, 0, 0, 0, 0, 0, 0);     // W4, W5 at 0, 1
    const __m256i all6At2 = Words(0, 0, 0, 1, 2, 4, 5, 6);   // W0..W5 at 2..7
    const std::size_t blocks = pixels / kBlock;
    for (std::size_t b = 0; b < blocks; ++b, bgra += 4 * kBlock, bgr += 3 * kBlock) {
        const __m256i g0 = _mm256_shuffle_epi8(Load(bgra), pack);
        const __m256i g1 = _mm256_shuffle_epi8(Load(bgra + 32), pack);
        const __m256i g2 = _mm256_shuffle_epi8(Load(bgra + 64), pack);
        const __m256i g3 = _mm256_shuffle_epi8(Load(bgra + 96), pack);
        StoreStreamed(bgr, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(g0, first6),
                                      _mm256_permutevar8x32_epi32(g1, first2At6), 0xC0));
        StoreStreamed(bgr + 32, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(g1, from2),
                                           _mm256_permutevar8x32_epi32(g2, first4At4), 0xF0));
        StoreStreamed(bgr + 64, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(g2, from4),
                                           _mm256_permutevar8x32_epi32(g3, all6At2), 0xFC));
    }
    // The streamed stores are seen by others before the message that says the frame is there.
    _mm_sfence();
    return blocks * kBlock;
}

std::size_t UnpackRowAvx2(const uint8_t* bgr, const uint8_t* alpha, uint8_t* bgra, std::size_t pixels)
{
    // Input words I0..I23 (three registers); group g of eight pixels is
    // I(6g)..I(6g+5), set out as [W0 W1 W2 - | W3 W4 W5 -] for the shuffle.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i group0 = Words(0, 1, 2, 0, 3, 4, 5, 0);         // from the first register
    const __m256i group1Lo = Words(6, 7, 0, 0, 0, 0, 0, 0);       // I6, I7
    const __m256i group1Hi = Words(0, 0, 0, 0, 1, 2, 3, 0);       // I8..I11, of the second
    const __m256i group2Lo = Words(4, 5, 6, 0, 7, 0, 0, 0);       // I12..I15, of the second
    const __m256i group2Hi = Words(0, 0, 0, 0, 0, 0, 1, 0);       // I16, I17, of the third
    const __m256i group3 = Words(2, 3, 4, 0, 5, 6, 7, 0);         // of the third
    const std::size_t blocks = pixels / kBlock;
    for (std::size_t b = 0; b < blocks; ++b, bgr += 3 * kBlock, alpha += 4 * kBlock, bgra += 4 * kBlock) {
        const __m256i in0 = Load(bgr), in1 = Load(bgr + 32), in2 = Load(bgr + 64);
        const __m256i w0 = _mm256_permutevar8x32_epi32(in0, group0);
        // I8 goes to word 2, I9..I11 to words 4..6.
        const __m256i w1 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(in0, group1Lo),
                                              _mm256_permutevar8x32_epi32(in1, group1Hi), 0x74);
        // I16, I17 go to words 5, 6.
        const __m256i w2 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(in1, group2Lo),
                                              _mm256_permutevar8x32_epi32(in2, group2Hi), 0x60);
        const __m256i w3 = _mm256_permutevar8x32_epi32(in2, group3);
        // Alpha is read before its pixels are written: it may be the output itself.
        const __m256i a0 = _mm256_and_si256(Load(alpha), alphaBytes);
        const __m256i a1 = _mm256_and_si256(Load(alpha + 32), alphaBytes);
        const __m256i a2 = _mm256_and_si256(Load(alpha + 64), alphaBytes);
        const __m256i a3 = _mm256_and_si256(Load(alpha + 96), alphaBytes);
        Store(bgra, _mm256_or_si256(_mm256_shuffle_epi8(w0, spread), a0));
        Store(bgra + 32, _mm256_or_si256(_mm256_shuffle_epi8(w1, spread), a1));
        Store(bgra + 64, _mm256_or_si256(_mm256_shuffle_epi8(w2, spread), a2));
        Store(bgra + 96, _mm256_or_si256(_mm256_shuffle_epi8(w3, spread), a3));
    }
    return blocks * kBlock;
}

}  // namespace orvane_bridge

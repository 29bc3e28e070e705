/*
 * Tint's vector loop for one instruction set, the template behind
 * tint_loop_ssse3.cpp and tint_loop_avx2.cpp, and the constants
 * tint_loop_avx512.cpp shares; include it only there (see vector_ops.h).
 *
 * Registers are loaded and stored whole, 15 bytes (16-byte registers) or 30
 * bytes (32-byte ones) apart, the first two bytes into the stretch, so every
 * register holds the same pattern:
 *
 *   lane 0: the red byte of a pixel, then five whole pixels;
 *   lane 1: five whole pixels, then the blue byte of the next pixel, of no
 *           account here: the next register, stored later, writes it again.
 *
 * The lone red byte's pixel begins two bytes before the register, so each
 * register is also loaded from there ("before"): every pixel of a lane has
 * two of its bytes in one word of one load and the third in the same word of
 * the other, so its luma takes a byte multiply-add on each load and no byte
 * shuffle. Bytes are taken as signed (x - 128), so byte multiply-adds with
 * the unsigned weights can do
 *   luma: 29 * b + 150 * g + 77 * r, split between the two loads, and
 *   out:  keep * c + paint_c * luma in one step per channel,
 * and constants put the 128s back with the rounding. One byte shuffle gives
 * each byte its pixel's luma in the other byte of its word; blends pair them.
 * Whole loads and stores cost less than registers put together from halves,
 * and one pattern for every register needs one set of constants.
 */
#ifndef ORVANE_PLUGINS_TINT_TINT_LOOP_KERNEL_H
#define ORVANE_PLUGINS_TINT_TINT_LOOP_KERNEL_H

#include "tint_loop.h"
#include "vector_ops.h"

namespace orvane_ff {
namespace {

// The constants' bytes, lane 0 then lane 1 of a 32-byte register; a 16-byte
// register takes lane 0.
struct TintPattern {
    // The pixels of lane 0 begin at lane bytes -2 (the red byte's), 1, 4,
    // 7, 10, 13, those of lane 1 at 0, 3, 6, 9, 12. Word k of a lane sums
    // bytes 2k - 2 and 2k - 1 of "before" and 2k and 2k + 1 of the
    // register: a pixel beginning at 2k - 2 or 2k - 1 has its luma in word
    // k (lane 0: words 0, 1, 3, 4, 6, 7; lane 1: 1, 2, 4, 5, 7).
    static constexpr uint8_t kOnBefore[32] = {
        29, 150, 0, 29, 0, 0, 29, 150, 0, 29, 0, 0, 29, 150, 0, 29,
        0, 0, 29, 150, 0, 29, 0, 0, 29, 150, 0, 29, 0, 0, 29, 150};
    static constexpr uint8_t kOnRegister[32] = {
        77, 0, 150, 77, 0, 0, 77, 0, 150, 77, 0, 0, 77, 0, 150, 77,
        0, 0, 77, 0, 150, 77, 0, 0, 77, 0, 150, 77, 0, 0, 77, 0};
    // Pixel p's luma is the high byte of its word. In each byte pair
    // (2m, 2m + 1), byte 2m + 1 gets the luma of byte 2m's pixel and byte
    // 2m that of byte 2m + 1's.
    static constexpr uint8_t kLumaOfPartner[32] = {
        3, 1, 3, 3, 7, 7, 9, 7, 9, 9, 13, 13, 15, 13, 15, 15,
        3, 3, 5, 3, 5, 5, 9, 9, 11, 9, 11, 11, 15, 15, 15, 15};
    static constexpr uint8_t kOddBytes[16] = {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};

    // Register byte j is channel (j + 2) % 3. Even bytes pair (c, luma),
    // odd bytes (luma, c): the weights in the same order, and per word the
    // constant 128 * (keep + paint) + 128 that restores unsigned bytes and
    // rounds.
    uint8_t evenWeights[32], oddWeights[32], evenSums[32], oddSums[32];

    explicit ORVANE_FF_INLINE TintPattern(const TintWeights& w)
    {
        for (int j = 0; j < 32; ++j) {
            int paint = w.paint[(j + 2) % 3];
            int sum = 128 * (w.keep + paint) + 128;
            if (paint == 256) {
                // Only with keep 0: 255 * (luma - 128) + 32895 lies within the
                // same multiple of 256 as 256 * luma + 128 for every luma.
                paint = 255;
                sum = 32895;
            }
            const int word = j & ~1;
            if (j % 2 == 0) {
                evenWeights[word] = static_cast<uint8_t>(w.keep);
                evenWeights[word + 1] = static_cast<uint8_t>(paint);
                evenSums[word] = static_cast<uint8_t>(sum);
                evenSums[word + 1] = static_cast<uint8_t>(sum >> 8);
            } else {
                oddWeights[word] = static_cast<uint8_t>(paint);
                oddWeights[word + 1] = static_cast<uint8_t>(w.keep);
                oddSums[word] = static_cast<uint8_t>(sum);
                oddSums[word + 1] = static_cast<uint8_t>(sum >> 8);
            }
        }
    }
};

template <class Ops>
class TintLoop {
public:
    using V = typename Ops::V;

    // Pixels whose last byte a register holds, and the step between registers.
    static constexpr std::size_t kPixels = 5 * Ops::kLanes;
    static constexpr std::size_t kStep = 3 * kPixels;

    explicit ORVANE_FF_INLINE TintLoop(const TintWeights& w)
    {
        const TintPattern pattern(w);
        m_onBefore = Ops::Lanes(TintPattern::kOnBefore);
        m_onRegister = Ops::Lanes(TintPattern::kOnRegister);
        m_lumaOfPartner = Ops::Lanes(TintPattern::kLumaOfPartner);
        m_oddBytes = Ops::Lanes(TintPattern::kOddBytes);
        m_sign = Ops::Bytes(0x80);
        m_lumaRounding = Ops::Words(128);
        m_evenWeights = Ops::Lanes(pattern.evenWeights);
        m_oddWeights = Ops::Lanes(pattern.oddWeights);
        m_evenSums = Ops::Lanes(pattern.evenSums);
        m_oddSums = Ops::Lanes(pattern.oddSums);
    }

    // The register at p with each byte x as x - 128, the form Map takes:
    // the sign flip joins the load into one instruction.
    ORVANE_FF_INLINE V LoadSigned(const uint8_t* p) const { return Ops::Xor(Ops::Load(p), m_sign); }

    // The register loaded at p and the one loaded at p - 2, both signed.
    ORVANE_FF_INLINE V Map(V s, V b) const { return Paint(s, Partners(s, b)); }

    // Each byte's partner's luma (see kLumaOfPartner), as a signed byte.
    ORVANE_FF_INLINE V Partners(V s, V b) const
    {
        // 29 b + 150 g + 77 r - 32768 + 128: its high byte is luma - 128.
        const V luma = Ops::Add16(Ops::Add16(Ops::MulAddPairs(m_onRegister, s), m_lumaRounding),
                                  Ops::MulAddPairs(m_onBefore, b));
        return Ops::Shuffle(luma, m_lumaOfPartner);
    }

    // The tinted bytes of the signed register s.
    ORVANE_FF_INLINE V Paint(V s, V partners) const
    {
        // Even bytes with their luma in the odd byte of the word, odd bytes
        // with theirs in the even byte: each word's sum lands in its own half
        // of the result, with no unpacking or packing.
        const V even = Ops::MulAddPairs(m_evenWeights, Ops::Blend(s, partners, m_oddBytes));
        const V odd = Ops::MulAddPairs(m_oddWeights, Ops::Blend(partners, s, m_oddBytes));
        // Even bytes from the low byte of the even sums shifted down, odd
        // bytes from the high byte of the odd sums.
        return Ops::Blend(Ops::ShiftRight16By8(Ops::Add16(even, m_evenSums)), Ops::Add16(odd, m_oddSums), m_oddBytes);
    }

private:
    V m_onBefore, m_onRegister, m_lumaOfPartner, m_oddBytes, m_sign, m_lumaRounding;
    V m_evenWeights, m_oddWeights, m_evenSums, m_oddSums;
};

// Eight vector registers are too few for the ten constants and the working
// values of one pass: the compiler would load four constants again for every
// register. There the loop makes two passes over each stretch of
// kTintPassRegisters registers, the lumas first and the painting after, each
// with about half the constants.
constexpr bool kTintInTwoPasses = kEightVectorRegisters;
constexpr std::size_t kTintPassRegisters = 64;

// The registers' partners (TintLoop::Partners) of `registers` registers
// from `at` on. Each pass works on its own copy of the loop, which no store
// through `partners` can reach: else the compiler reads every constant again
// after each store.
template <class Ops>
__attribute__((noinline)) void TintLumaPass(const TintLoop<Ops>& shared, const uint8_t* at, std::size_t registers,
                                            typename Ops::V* partners)
{
    const TintLoop<Ops> loop = shared;
    for (std::size_t r = 0; r < registers; ++r, at += TintLoop<Ops>::kStep)
        partners[r] = loop.Partners(loop.LoadSigned(at), loop.LoadSigned(at - 2));
}

// Paints `registers` registers from `at` on with their partners, given the
// first register already loaded; stores all but the last, which it returns.
template <class Ops>
__attribute__((noinline)) typename Ops::V TintPaintPass(const TintLoop<Ops>& shared, uint8_t* at, std::size_t registers,
                                                        typename Ops::V first, const typename Ops::V* partners)
{
    const TintLoop<Ops> loop = shared;
    typename Ops::V out = loop.Paint(first, partners[0]);
    for (std::size_t r = 1; r < registers; ++r, at += TintLoop<Ops>::kStep) {
        // Loaded before the store below writes over its first bytes.
        const typename Ops::V s = loop.LoadSigned(at + TintLoop<Ops>::kStep);
        Ops::Store(at, out);
        out = loop.Paint(s, partners[r]);
    }
    return out;
}

// Tints `count` pixels, at least kTint*MinimumPixels. Register r covers the
// bytes from 2 + r * kStep, reads from two bytes before them, and writes
// kLanes - 1 bytes past its last whole pixel that the next register writes
// again. Registers overlap, so each one is loaded before the one before it
// is stored. The plain loop does the first pixel's blue and green bytes (the
// first register begins at its red byte) and the pixels after the last
// register, whose first byte is put back first.
template <class Ops>
ORVANE_FF_INLINE void RunTintLoop(uint8_t* pixels, std::size_t count, const TintWeights& weights)
{
    if (weights.keep >= 256) return;  // the picture itself; keep would not fit a byte
    using Loop = TintLoop<Ops>;
    using V = typename Ops::V;
    constexpr std::size_t lanes = Ops::kLanes;
    const std::size_t registers = (3 * count - lanes - 2) / Loop::kStep;
    const std::size_t done = registers * Loop::kPixels + 1;  // pixels 1 .. done - 1, and the first one's red byte
    uint8_t first[3] = {pixels[0], pixels[1], pixels[2]};
    TintPixelsPlain(first, 1, weights);
    uint8_t past[lanes];
    for (std::size_t i = 0; i + 1 < lanes; ++i) past[i] = pixels[3 * done + i];

    const Loop loop(weights);
    uint8_t* at = pixels + 2;
    if constexpr (kTintInTwoPasses) {
        // A stretch's last register is stored only once the next stretch's
        // lumas are taken and its first register loaded: they overlap.
        V partners[kTintPassRegisters];
        V last{};
        for (std::size_t r = 0; r < registers; r += kTintPassRegisters) {
            const std::size_t stretch = registers - r < kTintPassRegisters ? registers - r : kTintPassRegisters;
            TintLumaPass(loop, at, stretch, partners);
            const V firstRegister = loop.LoadSigned(at);
            if (r > 0) Ops::Store(at - Loop::kStep, last);
            last = TintPaintPass(loop, at, stretch, firstRegister, partners);
            at += stretch * Loop::kStep;
        }
        Ops::Store(at - Loop::kStep, last);
    } else {
        V next = loop.LoadSigned(pixels + 2), nextBefore = loop.LoadSigned(pixels);
        for (std::size_t r = 1; r < registers; ++r, at += Loop::kStep) {
            const V current = next, currentBefore = nextBefore;
            // Loaded before the store below writes over their first bytes.
            next = loop.LoadSigned(at + Loop::kStep);
            nextBefore = loop.LoadSigned(at + Loop::kStep - 2);
            Ops::Store(at, loop.Map(current, currentBefore));
        }
        Ops::Store(at, loop.Map(next, nextBefore));
    }

    for (std::size_t i = 0; i + 1 < lanes; ++i) pixels[3 * done + i] = past[i];
    pixels[0] = first[0];
    pixels[1] = first[1];
    TintPixelsPlain(pixels + 3 * done, count - done, weights);
}

}  // namespace
}  // namespace orvane_ff

#endif

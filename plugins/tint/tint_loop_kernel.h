/*
 * Tint's vector loop for one instruction set, the template behind
 * tint_loop_ssse3.cpp and tint_loop_avx2.cpp; include it only there (see
 * vector_ops.h).
 *
 * Each 16-byte lane holds five pixels. Bytes are taken as signed (x - 128),
 * so byte multiply-adds with the unsigned weights can do
 *   luma: 29 * b + 150 * g in one step and 77 * r in another, and
 *   out:  keep * c + paint_c * luma in one step per channel,
 * and a constant per channel puts the 128s back with the rounding. Bytes are
 * paired with their pixel's luma by blends rather than unpacking, which
 * leaves three byte shuffles per register, the unit the loop waits on most.
 */
#ifndef ORVANE_PLUGINS_TINT_TINT_LOOP_KERNEL_H
#define ORVANE_PLUGINS_TINT_TINT_LOOP_KERNEL_H

#include "tint_loop.h"
#include "vector_ops.h"

namespace orvane_ff {
namespace {

constexpr std::size_t kPixelsPerLane = 5;

template <class Ops>
class TintLoop {
public:
    using V = typename Ops::V;

    explicit ORVANE_FF_INLINE TintLoop(const TintWeights& w)
    {
        // Lane byte i is channel i % 3 of pixel i / 3; byte 15 is filler,
        // whatever it becomes is written over (see RunTintLoop).
        static constexpr uint8_t kBlueGreen[16] = {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        static constexpr uint8_t kRed[16] = {2, 0x80, 5, 0x80, 8, 0x80, 11, 0x80, 14, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        static constexpr uint8_t kBlueGreenWeights[16] = {29, 150, 29, 150, 29, 150, 29, 150, 29, 150, 0, 0, 0, 0, 0, 0};
        static constexpr uint8_t kRedWeights[16] = {77, 0, 77, 0, 77, 0, 77, 0, 77, 0, 0, 0, 0, 0, 0, 0};
        // Pixel p's luma is the high byte of word p. In each byte pair
        // (2m, 2m + 1), byte 2m + 1 gets the luma of byte 2m's pixel and byte
        // 2m that of byte 2m + 1's.
        static constexpr uint8_t kLumaOfPartner[16] = {1, 1, 3, 1, 3, 3, 5, 5, 7, 5, 7, 7, 9, 9, 9, 9};
        static constexpr uint8_t kOddBytes[16] = {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
        m_blueGreen = Ops::Lanes(kBlueGreen);
        m_red = Ops::Lanes(kRed);
        m_blueGreenWeights = Ops::Lanes(kBlueGreenWeights);
        m_redWeights = Ops::Lanes(kRedWeights);
        m_lumaOfPartner = Ops::Lanes(kLumaOfPartner);
        m_oddBytes = Ops::Lanes(kOddBytes);
        m_sign = Ops::Bytes(0x80);
        m_lumaRounding = Ops::Words(128);

        // Even bytes pair (c, luma), odd bytes (luma, c): the weights in the
        // same order, and per word the constant 128 * (keep + paint) + 128
        // that restores unsigned bytes and rounds.
        uint8_t even[16], odd[16];
        uint16_t evenSums[8], oddSums[8];
        for (int i = 0; i < 16; ++i) {
            int paint = w.paint[i % 3];
            int sum = 128 * (w.keep + paint) + 128;
            if (paint == 256) {
                // Only with keep 0: 255 * (luma - 128) + 32895 lies within the
                // same multiple of 256 as 256 * luma + 128 for every luma.
                paint = 255;
                sum = 32895;
            }
            const int m = i / 2;
            if (i % 2 == 0) {
                even[2 * m] = static_cast<uint8_t>(w.keep);
                even[2 * m + 1] = static_cast<uint8_t>(paint);
                evenSums[m] = static_cast<uint16_t>(sum);
            } else {
                odd[2 * m] = static_cast<uint8_t>(paint);
                odd[2 * m + 1] = static_cast<uint8_t>(w.keep);
                oddSums[m] = static_cast<uint16_t>(sum);
            }
        }
        m_evenWeights = Ops::Lanes(even);
        m_oddWeights = Ops::Lanes(odd);
        m_evenSums = Ops::Lanes(reinterpret_cast<const uint8_t(&)[16]>(evenSums));
        m_oddSums = Ops::Lanes(reinterpret_cast<const uint8_t(&)[16]>(oddSums));
    }

    ORVANE_FF_INLINE V Map(V pixels) const
    {
        const V s = Ops::Xor(pixels, m_sign);
        const V blueGreen = Ops::MulAddPairs(m_blueGreenWeights, Ops::Shuffle(s, m_blueGreen));
        const V red = Ops::MulAddPairs(m_redWeights, Ops::Shuffle(s, m_red));
        // 29 b + 150 g + 77 r - 32768 + 128: its high byte is luma - 128.
        const V luma = Ops::Add16(Ops::Add16(blueGreen, red), m_lumaRounding);
        const V partners = Ops::Shuffle(luma, m_lumaOfPartner);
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
    V m_blueGreen, m_red, m_blueGreenWeights, m_redWeights, m_lumaOfPartner, m_oddBytes, m_sign, m_lumaRounding;
    V m_evenWeights, m_oddWeights, m_evenSums, m_oddSums;
};

// Tints `count` pixels, more than one register's worth. A register covers
// kLanes * 15 bytes and reads and writes one byte more: the first byte of the
// next pixel, read before and written over after. The loop therefore stops
// at least one pixel before the end, puts that byte back, and leaves the
// last pixels to the plain loop.
template <class Ops>
ORVANE_FF_INLINE void RunTintLoop(uint8_t* pixels, std::size_t count, const TintWeights& weights)
{
    if (weights.keep >= 256) return;  // the picture itself; keep would not fit a byte
    constexpr std::size_t step = Ops::kLanes * kPixelsPerLane;
    const std::size_t registers = (count - 1) / step;
    const std::size_t done = registers * step;
    const uint8_t afterLast = pixels[3 * done];
    const TintLoop<Ops> loop(weights);
    typename Ops::V next = Ops::LoadPixelLanes(pixels);
    uint8_t* at = pixels;
    for (std::size_t r = 1; r < registers; ++r, at += 3 * step) {
        const typename Ops::V current = next;
        // Loaded before the store below writes over its first byte.
        next = Ops::LoadPixelLanes(at + 3 * step);
        Ops::StorePixelLanes(at, loop.Map(current));
    }
    Ops::StorePixelLanes(at, loop.Map(next));
    pixels[3 * done] = afterLast;
    TintPixelsPlain(pixels + 3 * done, count - done, weights);
}

}  // namespace
}  // namespace orvane_ff

#endif

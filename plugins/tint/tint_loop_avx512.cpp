/*
 * Tint's loop on 64-byte registers (AVX-512 F, BW and VBMI); this file is
 * compiled for them. One load of 64 bytes serves a register of 20 pixels:
 * byte permutes lay it out as four lanes of the 32-byte loop's lane 0 (the
 * red byte of a pixel, then five whole pixels; see tint_loop_kernel.h), 15
 * bytes apart, and the "before" lanes two bytes earlier, so the luma and
 * paint steps are that loop's with one set of 16-byte constants. A masked
 * shuffle pairs each byte with its partner's luma in one step, and one
 * permute of the two sums takes every output byte and closes the lanes up
 * again.
 */
#include "tint_loop_kernel.h"

namespace orvane_ff {

namespace {

class TintLoop64 {
public:
    // Register r covers the 61 bytes from 2 + r * kStep: four lanes of 15
    // and the red byte the next register begins with.
    static constexpr std::size_t kPixels = 20;
    static constexpr std::size_t kStep = 3 * kPixels;

    // The constants a loop keeps in registers. With eight vector registers
    // (x86-32) only these: the compiler would spill more to slots it does
    // not align for 64 bytes, and each reload would read two cache lines;
    // Map reads the others from the loop itself, one aligned load each.
    struct Held {
        __m512i onRegister, onBefore, evenWeights, oddWeights, lumaOfPartner;
        __mmask64 oddBytes, evenBytes;
    };

    explicit TintLoop64(const TintWeights& w)
    {
        const TintPattern pattern(w);
        uint8_t fromRegister[64], fromBefore[64], outputs[64];
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < 16; ++i) {
                fromBefore[16 * k + i] = static_cast<uint8_t>(15 * k + i);
                fromRegister[16 * k + i] = static_cast<uint8_t>(15 * k + 2 + i);
            }
        }
        // Output byte n is byte i of lane k, n = 15 k + i; bytes 61 to 63 of
        // no account. Register byte 2m sits in the high byte of word m of
        // the even sums, byte 2m + 1 in that of the odd sums (index 64 on).
        for (int n = 0; n < 64; ++n) {
            const int lane = n / 15 < 3 ? n / 15 : 3;
            const int i = n - 15 * lane < 16 ? n - 15 * lane : 15;
            const int byte = 16 * lane + i;
            outputs[n] = static_cast<uint8_t>((byte % 2 == 0 ? 0 : 64) + (byte | 1));
        }
        m_fromRegister = _mm512_loadu_si512(fromRegister);
        m_fromBefore = _mm512_loadu_si512(fromBefore);
        m_outputs = _mm512_loadu_si512(outputs);
        m_lumaRounding = _mm512_set1_epi16(128);
        m_evenSums = Lanes(pattern.evenSums);
        m_oddSums = Lanes(pattern.oddSums);
        m_held.onRegister = Lanes(TintPattern::kOnRegister);
        m_held.onBefore = Lanes(TintPattern::kOnBefore);
        m_held.evenWeights = Lanes(pattern.evenWeights);
        m_held.oddWeights = Lanes(pattern.oddWeights);
        m_held.lumaOfPartner = Lanes(TintPattern::kLumaOfPartner);
        // Read from memory: x86-32 code builds a 64-bit constant on the stack
        // in two halves, and waits for them.
        static const unsigned long long kOddBytes = 0xAAAAAAAAAAAAAAAAull, kEvenBytes = 0x5555555555555555ull;
        m_held.oddBytes = _load_mask64(const_cast<__mmask64*>(&kOddBytes));
        m_held.evenBytes = _load_mask64(const_cast<__mmask64*>(&kEvenBytes));
    }

    const Held& Constants() const { return m_held; }

    // The 64 bytes from two bytes before the register.
    ORVANE_FF_INLINE __m512i Map(const Held& held, __m512i loaded) const
    {
        const __m512i bytes = _mm512_xor_si512(loaded, _mm512_set1_epi32(m_sign));
        const __m512i s = Permute(m_fromRegister, bytes);
        const __m512i b = Permute(m_fromBefore, bytes);
        const __m512i luma = _mm512_add_epi16(_mm512_add_epi16(_mm512_maddubs_epi16(held.onRegister, s), m_lumaRounding),
                                              _mm512_maddubs_epi16(held.onBefore, b));
        // s with its odd bytes, or its even bytes, replaced by their partner's luma.
        const __m512i evenPairs = _mm512_mask_shuffle_epi8(s, held.oddBytes, luma, held.lumaOfPartner);
        const __m512i oddPairs = _mm512_mask_shuffle_epi8(s, held.evenBytes, luma, held.lumaOfPartner);
        const __m512i even = _mm512_add_epi16(_mm512_maddubs_epi16(held.evenWeights, evenPairs), m_evenSums);
        const __m512i odd = _mm512_add_epi16(_mm512_maddubs_epi16(held.oddWeights, oddPairs), m_oddSums);
        return _mm512_permutex2var_epi8(even, m_outputs, odd);
    }

private:
    // Lane 0 of a 32-byte constant in every lane.
    static __m512i Lanes(const uint8_t (&lanes)[32])
    {
        uint8_t bytes[64];
        for (int i = 0; i < 64; ++i) bytes[i] = lanes[i % 16];
        return _mm512_loadu_si512(bytes);
    }

    // Byte i of the result is byte index[i] of `bytes`. The zero-masked form
    // with every bit set is the same instruction; the plain one makes GCC 12
    // warn of its own undefined pass-through value.
    static ORVANE_FF_INLINE __m512i Permute(__m512i index, __m512i bytes)
    {
        return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, bytes);
    }

    Held m_held;
    __m512i m_fromRegister, m_fromBefore, m_outputs, m_lumaRounding, m_evenSums, m_oddSums;
    int m_sign = static_cast<int>(0x80808080u);  // every byte's top bit, broadcast by the xor itself
};

}  // namespace

// As RunTintLoop: the plain loop does the first pixel's blue and green
// bytes and the pixels after the last register; each register writes three
// bytes past its own, which the next writes again, so it is loaded first.
void TintPixelsAvx512(uint8_t* pixels, std::size_t count, const TintWeights& weights)
{
    if (weights.keep >= 256) return;
    const std::size_t registers = (3 * count - 6) / TintLoop64::kStep;
    const std::size_t done = registers * TintLoop64::kPixels + 1;
    uint8_t first[3] = {pixels[0], pixels[1], pixels[2]};
    TintPixelsPlain(first, 1, weights);
    const uint8_t past[3] = {pixels[3 * done], pixels[3 * done + 1], pixels[3 * done + 2]};

    const TintLoop64 loop(weights);
    const TintLoop64::Held held = loop.Constants();
    const TintLoop64* rest = &loop;
    uint8_t* at = pixels + 2;
    __m512i out = loop.Map(held, _mm512_loadu_si512(at - 2));
    for (std::size_t r = 1; r < registers; ++r, at += TintLoop64::kStep) {
        const __m512i next = _mm512_loadu_si512(at + TintLoop64::kStep - 2);
        _mm512_storeu_si512(at, out);
        if (kEightVectorRegisters) ReadAgainThrough(rest);
        out = rest->Map(held, next);
    }
    _mm512_storeu_si512(at, out);

    for (int i = 0; i < 3; ++i) pixels[3 * done + i] = past[i];
    pixels[0] = first[0];
    pixels[1] = first[1];
    TintPixelsPlain(pixels + 3 * done, count - done, weights);
}

}  // namespace orvane_ff

// Any tone table looked up on 64-byte registers (AVX-512 F, BW, VBMI); this
// file is compiled for them. A two-table byte permute reads 128 entries by
// an index's low seven bits: one for each half of the table, and the top bit
// of each byte picks between them.
#include "tone_loops.h"

#include "tone_loop_kernel.h"

namespace orvane_ff {

namespace {

class TableLoop {
public:
    explicit TableLoop(const uint8_t (&table)[256])
        : m_low0(_mm512_loadu_si512(table)),
          m_low1(_mm512_loadu_si512(table + 64)),
          m_high0(_mm512_loadu_si512(table + 128)),
          m_high1(_mm512_loadu_si512(table + 192))
    {
    }

    ORVANE_FF_INLINE __m512i Map(__m512i v) const
    {
        const __m512i low = _mm512_permutex2var_epi8(m_low0, v, m_low1);
        const __m512i high = _mm512_permutex2var_epi8(m_high0, v, m_high1);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
    }

private:
    __m512i m_low0, m_low1, m_high0, m_high1;
};

}  // namespace

void RunToneTableAvx512(const uint8_t (&table)[256], uint8_t* bytes, std::size_t count)
{
    RunByteLoop<Avx512Ops>(TableLoop(table), bytes, count);
}

}  // namespace orvane_ff

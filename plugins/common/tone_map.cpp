// Choosing the loop for a stretch of bytes: the widest vector loop the
// stretch is long enough for, blocks before a program (fewer operations per
// register), else the table.
#include "tone_map.h"

#include "tone_loops.h"

namespace orvane_ff {

void ToneMap::Apply(uint8_t* bytes, std::size_t count, SimdPath path) const
{
#ifdef ORVANE_FF_X86
    if (path >= SimdPath::Avx512 && count >= kToneAvx512Bytes) return RunToneTableAvx512(table, bytes, count);
    if (m_blocks.fits) {
        if (path >= SimdPath::Avx2 && count >= kToneAvx2Bytes) return RunToneBlocksAvx2(m_blocks, bytes, count);
        if (path >= SimdPath::Ssse3 && count >= kToneSsse3Bytes) return RunToneBlocksSsse3(m_blocks, bytes, count);
    }
    if (m_program.shape != ToneShape::Table) {
        if (path >= SimdPath::Avx2 && count >= kToneAvx2Bytes) return RunToneAvx2(m_program, bytes, count);
        if (path >= SimdPath::Sse2 && count >= kToneSse2Bytes) return RunToneSse2(m_program, bytes, count);
    }
#else
    (void)path;
#endif
    for (std::size_t i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

}  // namespace orvane_ff

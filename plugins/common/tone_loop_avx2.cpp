// The tone loops on 32-byte registers (AVX2); this file is compiled for AVX2.
#include "tone_loops.h"

#include "tone_loop_kernel.h"

namespace orvane_ff {

void RunToneAvx2(const ToneProgram& program, uint8_t* bytes, std::size_t count)
{
    RunToneProgramLoop<Avx2Ops>(program, bytes, count);
}

void RunToneBlocksAvx2(const ToneBlocks& blocks, uint8_t* bytes, std::size_t count)
{
    RunByteLoop<Avx2Ops>(BlocksLoop<Avx2Ops>(blocks), bytes, count);
}

}  // namespace orvane_ff

// The tone blocks' loop on 16-byte registers with byte shuffles (SSSE3);
// this file is compiled for SSSE3.
#include "tone_loops.h"

#include "tone_loop_kernel.h"

namespace orvane_ff {

void RunToneBlocksSsse3(const ToneBlocks& blocks, uint8_t* bytes, std::size_t count)
{
    RunByteLoop<Ssse3Ops>(BlocksLoop<Ssse3Ops>(blocks), bytes, count);
}

}  // namespace orvane_ff

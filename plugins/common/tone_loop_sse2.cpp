// The tone loop on 16-byte registers (SSE2, the 32-bit baseline).
#include "tone_loops.h"

#include "tone_loop_kernel.h"

namespace orvane_ff {

void RunToneSse2(const ToneProgram& program, uint8_t* bytes, std::size_t count)
{
    RunToneProgramLoop<Sse2Ops>(program, bytes, count);
}

}  // namespace orvane_ff

// Mirror's loop on 16-byte registers (SSSE3); this file is compiled for SSSE3.
#include "mirror_loop_kernel.h"

namespace orvane_ff {

void ReversePixelsSsse3(const uint8_t* from, uint8_t* to, std::size_t count)
{
    RunReverseLoop<Ssse3Ops>(from, to, count);
}

}  // namespace orvane_ff

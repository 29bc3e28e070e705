// Mirror's loop on 32-byte registers (AVX2); this file is compiled for AVX2.
#include "mirror_loop_kernel.h"

namespace orvane_ff {

void ReversePixelsAvx2(const uint8_t* from, uint8_t* to, std::size_t count)
{
    RunReverseLoop<Avx2Ops>(from, to, count);
}

}  // namespace orvane_ff

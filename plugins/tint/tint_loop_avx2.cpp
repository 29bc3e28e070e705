// Tint's loop on 32-byte registers (AVX2); this file is compiled for AVX2.
#include "tint_loop_kernel.h"

namespace orvane_ff {

void TintPixelsAvx2(uint8_t* pixels, std::size_t count, const TintWeights& weights)
{
    RunTintLoop<Avx2Ops>(pixels, count, weights);
}

}  // namespace orvane_ff

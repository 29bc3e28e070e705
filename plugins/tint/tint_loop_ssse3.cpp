// Tint's loop on 16-byte registers (SSSE3); this file is compiled for SSSE3.
#include "tint_loop_kernel.h"

namespace orvane_ff {

void TintPixelsSsse3(uint8_t* pixels, std::size_t count, const TintWeights& weights)
{
    RunTintLoop<Ssse3Ops>(pixels, count, weights);
}

}  // namespace orvane_ff

// Mirror's plain loop and the choice of loop.
#include "mirror_loop.h"

namespace orvane_ff {

void ReversePixelsPlain(const uint8_t* from, uint8_t* to, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t* target = to + 3 * (count - 1 - i);
        target[0] = from[3 * i];
        target[1] = from[3 * i + 1];
        target[2] = from[3 * i + 2];
    }
}

void ReversePixels(const uint8_t* from, uint8_t* to, std::size_t count, SimdPath path)
{
#ifdef ORVANE_FF_X86
    if (path >= SimdPath::Avx2 && count >= kReverseAvx2MinimumPixels) return ReversePixelsAvx2(from, to, count);
    if (path >= SimdPath::Ssse3 && count >= kReverseSsse3MinimumPixels) return ReversePixelsSsse3(from, to, count);
#else
    (void)path;
#endif
    ReversePixelsPlain(from, to, count);
}

}  // namespace orvane_ff

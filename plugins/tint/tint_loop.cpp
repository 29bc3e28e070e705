// Tint's weights, its plain loop, and the choice of loop.
#include "tint_loop.h"

#include <algorithm>
#include <cmath>

namespace orvane_ff {

TintWeights TintWeightsFor(float red, float green, float blue, float strength)
{
    TintWeights weights;
    const double s = strength;
    weights.keep = static_cast<uint16_t>(std::lround((1.0 - s) * 256.0));
    const float tint[3] = {blue, green, red};
    for (int c = 0; c < 3; ++c) {
        // Rounded, and held so that keep + paint never passes 256 (the
        // vector form's sums stay inside 16 signed bits).
        const long paint = std::lround(s * tint[c] * 256.0);
        weights.paint[c] = static_cast<uint16_t>(std::clamp<long>(paint, 0, 256 - weights.keep));
    }
    return weights;
}

void TintPixelsPlain(uint8_t* pixels, std::size_t count, const TintWeights& w)
{
    for (std::size_t i = 0; i < count; ++i, pixels += 3) {
        const unsigned blue = pixels[0], green = pixels[1], red = pixels[2];
        const unsigned luma = (29 * blue + 150 * green + 77 * red + 128) >> 8;
        pixels[0] = static_cast<uint8_t>((w.keep * blue + w.paint[0] * luma + 128) >> 8);
        pixels[1] = static_cast<uint8_t>((w.keep * green + w.paint[1] * luma + 128) >> 8);
        pixels[2] = static_cast<uint8_t>((w.keep * red + w.paint[2] * luma + 128) >> 8);
    }
}

void TintPixels(uint8_t* pixels, std::size_t count, const TintWeights& weights, SimdPath path)
{
    // keep 256 is the picture itself; the vector forms hold keep to a byte.
    if (weights.keep >= 256) return;
#ifdef ORVANE_FF_X86
    if (path >= SimdPath::Avx512 && count >= kTintAvx512MinimumPixels) return TintPixelsAvx512(pixels, count, weights);
    if (path >= SimdPath::Avx2 && count >= kTintAvx2MinimumPixels) return TintPixelsAvx2(pixels, count, weights);
    if (path >= SimdPath::Ssse3 && count >= kTintSsse3MinimumPixels) return TintPixelsSsse3(pixels, count, weights);
#else
    (void)path;
#endif
    TintPixelsPlain(pixels, count, weights);
}

void TintFrame(const Frame& frame, const TintWeights& weights, SimdPath path)
{
    frame.ForEachRun([&](uint8_t* bytes, std::size_t count) { TintPixels(bytes, count / 3, weights, path); });
}

}  // namespace orvane_ff

/*
 * Tint's loop over a stretch of whole pixels, in the plain form that defines
 * the effect's bytes and in the vector forms that reproduce them:
 *
 *   luma  = (29 * blue + 150 * green + 77 * red + 128) >> 8
 *   out_c = (keep * c + paint_c * luma + 128) >> 8      for c = blue, green, red
 *
 * with 8-bit weights, keep + paint_c <= 256: exact on 16-bit lanes, where
 * byte multiply-adds (pmaddubsw) do a channel's two products in one step.
 */
#ifndef ORVANE_PLUGINS_TINT_TINT_LOOP_H
#define ORVANE_PLUGINS_TINT_TINT_LOOP_H

#include <cstddef>
#include <cstdint>

#include "frame.h"
#include "simd_path.h"

namespace orvane_ff {

struct TintWeights {
    uint16_t keep = 256;          // 256 leaves every pixel as it is
    uint16_t paint[3] = {0, 0, 0};  // blue, green, red; keep + paint[c] <= 256
};

// Weights for a tint (red, green, blue, each 0..1) applied with `strength` (0..1).
TintWeights TintWeightsFor(float red, float green, float blue, float strength);

// Tints every pixel of a frame, leaving row filler alone.
void TintFrame(const Frame& frame, const TintWeights& weights, SimdPath path);

// Tints `count` pixels (3 * count bytes) in place with the widest loop of
// `path` or below that has a vector form (SSSE3, AVX2, AVX-512).
void TintPixels(uint8_t* pixels, std::size_t count, const TintWeights& weights, SimdPath path);

// The vector forms, for stretches of at least kTint*MinimumPixels pixels.
void TintPixelsSsse3(uint8_t* pixels, std::size_t count, const TintWeights& weights);
void TintPixelsAvx2(uint8_t* pixels, std::size_t count, const TintWeights& weights);
void TintPixelsAvx512(uint8_t* pixels, std::size_t count, const TintWeights& weights);
constexpr std::size_t kTintSsse3MinimumPixels = 6;
constexpr std::size_t kTintAvx2MinimumPixels = 12;
constexpr std::size_t kTintAvx512MinimumPixels = 22;

// The plain form: the reference of the others, and their last few pixels.
void TintPixelsPlain(uint8_t* pixels, std::size_t count, const TintWeights& weights);

}  // namespace orvane_ff

#endif

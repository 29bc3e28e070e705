/*
 * Mirror's loop: a stretch of pixels copied to another in reverse order
 * (the last pixel first), in the plain form and in vector forms that reverse
 * five pixels per 16-byte lane with one byte shuffle.
 */
#ifndef ORVANE_PLUGINS_MIRROR_MIRROR_LOOP_H
#define ORVANE_PLUGINS_MIRROR_MIRROR_LOOP_H

#include <cstddef>
#include <cstdint>

#include "simd_path.h"

namespace orvane_ff {

// Pixel i of `from` becomes pixel count - 1 - i of `to`; the two stretches
// of 3 * count bytes must not overlap. Uses the widest loop of `path` or
// below that has a vector form (SSSE3, AVX2).
void ReversePixels(const uint8_t* from, uint8_t* to, std::size_t count, SimdPath path);

// The vector forms, for stretches of at least the minimum.
void ReversePixelsSsse3(const uint8_t* from, uint8_t* to, std::size_t count);
void ReversePixelsAvx2(const uint8_t* from, uint8_t* to, std::size_t count);
constexpr std::size_t kReverseSsse3MinimumPixels = 7;
constexpr std::size_t kReverseAvx2MinimumPixels = 12;

// The plain form: the reference of the others, and their first and last pixels.
void ReversePixelsPlain(const uint8_t* from, uint8_t* to, std::size_t count);

}  // namespace orvane_ff

#endif

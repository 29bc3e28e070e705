/*
 * Mirror's loops: a frame's half reflected onto the other half, by rows
 * (whole rows copied) or by columns (each row's half copied to the other in
 * reverse order of its pixels), the latter in the plain form and in vector
 * forms that reverse five pixels per 16-byte lane with one byte shuffle.
 */
#ifndef ORVANE_PLUGINS_MIRROR_MIRROR_LOOP_H
#define ORVANE_PLUGINS_MIRROR_MIRROR_LOOP_H

#include <cstddef>
#include <cstdint>

#include "frame.h"
#include "simd_path.h"

namespace orvane_ff {

// topBottom: the top half onto the bottom (in picture order, whichever row
// comes first in memory), else the left half onto the right; reverse: the
// other way round. With an odd width or height the middle column or row
// stays; row filler is left alone.
void MirrorFrame(const Frame& frame, bool topBottom, bool reverse, SimdPath path);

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

/*
 * The conversions between frei0r's frames and the worker's: frei0r hands a
 * filter top-down BGRA8888 (4 bytes a pixel, rows of 4 x width bytes, the
 * top row first); the worker takes a bottom-up RGB24 DIB (BGR, rows of
 * `stride` bytes, the bottom row first), as DirectShow delivers RGB24.
 * Packing drops the alpha byte; unpacking puts back each pixel's alpha from
 * the frame the host gave (which may be the output itself), so an effect on
 * the colours leaves transparency as it was.
 *
 * Each row loop exists in a plain form (the reference the others must match
 * byte for byte) and in SSSE3 and AVX2 forms over whole blocks of pixels,
 * whose tails the plain form finishes: no loop reads or writes a byte
 * outside the rows it is given. The frame functions take the widest form
 * the machine runs (plugins/common/simd_path.h), or the one given.
 */
#ifndef ORVANE_FREI0R_PIXEL_PACKING_H
#define ORVANE_FREI0R_PIXEL_PACKING_H

#include <cstddef>
#include <cstdint>

#include "plugins/common/simd_path.h"

namespace orvane_bridge {

using orvane_ff::SimdPath;

// One row of `pixels`: BGRA to BGR.
void PackRow(const uint8_t* bgra, uint8_t* bgr, std::size_t pixels, SimdPath path);
// One row back: BGR to BGRA, each alpha byte from `alpha` (BGRA pixels).
void UnpackRow(const uint8_t* bgr, const uint8_t* alpha, uint8_t* bgra, std::size_t pixels, SimdPath path);

// Whole frames: the first `width` pixels of each of frei0r's top-down rows
// of `rowPixels` BGRA pixels (rowPixels >= width: a host's frame padded on
// the right) into the worker's bottom-up rows of `stride` bytes, and back:
// each pixel's alpha, and the columns past `width`, from `in` (the frame the
// host gave, which may be `out` itself).
void PackFrame(const uint32_t* in, uint32_t rowPixels, uint32_t width, uint32_t height, uint8_t* dib, uint32_t stride,
               SimdPath path = orvane_ff::BestSimdPath());
void UnpackFrame(const uint8_t* dib, uint32_t stride, const uint32_t* in, uint32_t* out, uint32_t rowPixels,
                 uint32_t width, uint32_t height, SimdPath path = orvane_ff::BestSimdPath());
// The same for frei0r's rows [first, first + count) of the frame's `height`,
// so that threads can share a frame (row_team.h).
void PackRows(const uint32_t* in, uint32_t rowPixels, uint32_t width, uint32_t height, uint32_t first, uint32_t count,
              uint8_t* dib, uint32_t stride, SimdPath path = orvane_ff::BestSimdPath());
void UnpackRows(const uint8_t* dib, uint32_t stride, const uint32_t* in, uint32_t* out, uint32_t rowPixels,
                uint32_t width, uint32_t height, uint32_t first, uint32_t count,
                SimdPath path = orvane_ff::BestSimdPath());

// The forms, for tests and benchmarks: each converts whole blocks of its
// size and returns how many pixels it did (a multiple of the block).
void PackRowPlain(const uint8_t* bgra, uint8_t* bgr, std::size_t pixels);
void UnpackRowPlain(const uint8_t* bgr, const uint8_t* alpha, uint8_t* bgra, std::size_t pixels);
std::size_t PackRowSsse3(const uint8_t* bgra, uint8_t* bgr, std::size_t pixels);
std::size_t UnpackRowSsse3(const uint8_t* bgr, const uint8_t* alpha, uint8_t* bgra, std::size_t pixels);
std::size_t PackRowAvx2(const uint8_t* bgra, uint8_t* bgr, std::size_t pixels);
std::size_t UnpackRowAvx2(const uint8_t* bgr, const uint8_t* alpha, uint8_t* bgra, std::size_t pixels);

}  // namespace orvane_bridge

#endif

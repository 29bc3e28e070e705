/*
 * A 24-bit frame as the plug-ins that take only 32-bit frames get it: packed
 * rows of width 4-byte pixels (blue, green, red, alpha), in the row order of
 * the sample. ExpandTo32 makes them from the rows of a sample buffer (alpha
 * 0xFF, opaque), NarrowTo24 writes them back, alpha ignored.
 *
 * Each exists as a plain loop and, on x86, as an SSSE3 loop that must match it
 * byte for byte (an AVX2 form measured no faster: the conversions are bound
 * by memory, not by shuffles); callers take the widest the processor runs unless a test
 * names one. Neither allocates, nor reads or writes a byte outside the frame's
 * pixels in the 24-bit buffer (upstream buffers may end right after them), nor
 * outside Rgb32Bytes() in the 32-bit one.
 */
#ifndef ORVANE_CORE_RGB32_ROWS_H
#define ORVANE_CORE_RGB32_ROWS_H

#include <cstdint>

#include "core/frame_rows.h"

namespace orvane {

enum class RowLoop {
    Plain,  // any processor; the reference
    Ssse3,  // byte shuffles, 16 pixels a step
};

// The widest loop this processor runs, asked once per process.
RowLoop BestRowLoop();
// Whether this processor runs `loop`.
bool RowLoopRuns(RowLoop loop);

// The pixels of `buffer` (the frame's rows, rows.stride apart) into `pixels`
// (rows.Rgb32Bytes() bytes), alpha 0xFF.
void ExpandTo32(const FrameRows& rows, const uint8_t* buffer, uint8_t* pixels, RowLoop loop = BestRowLoop());

// The blue, green and red bytes of `pixels` into the pixel bytes of `buffer`.
// Its filler bytes are taken from `filler` (a buffer of the same layout) when
// it is given, and left as they are when it is null.
void NarrowTo24(const FrameRows& rows, const uint8_t* pixels, uint8_t* buffer, const uint8_t* filler,
                RowLoop loop = BestRowLoop());

}  // namespace orvane

#endif

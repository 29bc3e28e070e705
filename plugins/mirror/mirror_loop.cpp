// Mirror's plain loop and the choice of loop.
#include "mirror_loop.h"

#include <cstring>

namespace orvane_ff {

void ReversePixelsPlain(const uint8_t* from, uint8_t* to, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Pixels change places but keep their byte order: with count 5, pixel 0 lands at byte 12.
        uint8_t* target = to + 3 * (count - 1 - i);
        target[0] = from[3 * i];
        target[1] = from[3 * i + 1];
        target[2] = from[3 * i + 2];
    }
}

void ReversePixels(const uint8_t* from, uint8_t* to, std::size_t count, SimdPath path)
{
#ifdef ORVANE_FF_X86
    // Short stretches fall through to a narrower loop: on an Avx2 path, 9 pixels take the SSSE3
    // loop and 5 the plain one.
    if (path >= SimdPath::Avx2 && count >= kReverseAvx2MinimumPixels) return ReversePixelsAvx2(from, to, count);
    if (path >= SimdPath::Ssse3 && count >= kReverseSsse3MinimumPixels) return ReversePixelsSsse3(from, to, count);
#else
    (void)path;
#endif
    ReversePixelsPlain(from, to, count);
}

void MirrorFrame(const Frame& frame, bool topBottom, bool reverse, SimdPath path)
{
    const uint32_t width = frame.geometry.width, height = frame.geometry.height;
    if (topBottom) {
        for (uint32_t y = 0; y < height / 2; ++y) {
            // With height 5 and reverse set, rows 4 and 3 are copied to rows 0 and 1.
            const uint32_t kept = reverse ? height - 1 - y : y;
            std::memcpy(frame.PictureRow(height - 1 - kept), frame.PictureRow(kept), frame.geometry.rowBytes);
        }
        return;
    }
    const uint32_t half = width / 2;
    for (uint32_t y = 0; y < height; ++y) {
        // Row order doesn't matter here, as each row is mirrored within itself.
        uint8_t* row = frame.Row(y);
        // Width 5 gives half 2, so this starts at pixel 3, past the middle column.
        uint8_t* right = row + 3 * std::size_t{width - half};
        if (reverse)
            ReversePixels(right, row, half, path);
        else
            ReversePixels(row, right, half, path);
    }
}

}  // namespace orvane_ff

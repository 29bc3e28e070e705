// The plain conversions and the choice of form, see pixel_packing.h.
#include "pixel_packing.h"

#include <cstring>

namespace orvane_bridge {

// Keeps no state between pixels, so it can start at any pixel of a row; PackRow relies on this to
// finish what the block forms leave.
void PackRowPlain(const uint8_t* bgra, uint8_t* bgr, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i, bgra += 4, bgr += 3) {
        bgr[0] = bgra[0];
        bgr[1] = bgra[1];
        bgr[2] = bgra[2];
    }
}

void UnpackRowPlain(const uint8_t* bgr, const uint8_t* alpha, uint8_t* bgra, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i, bgr += 3, alpha += 4, bgra += 4) {
        const uint8_t a = alpha[3];  // read first: alpha may be bgra itself
        bgra[0] = bgr[0];
        bgra[1] = bgr[1];
        bgra[2] = bgr[2];
        bgra[3] = a;
    }
}

void PackRow(const uint8_t* bgra, uint8_t* bgr, std::size_t pixels, SimdPath path)
{
    // Counted in pixels, so it is scaled by 4 for BGRA offsets and by 3 for BGR ones.
    std::size_t done = 0;
#ifdef ORVANE_FF_X86
    // The widest form goes first and each later one takes the remainder: of 60 pixels AVX2 does
    // 32, SSSE3 16 of the 28 left, and the plain loop the last 12.
    if (path >= SimdPath::Avx2) done = PackRowAvx2(bgra, bgr, pixels);
    if (path >= SimdPath::Ssse3) done += PackRowSsse3(bgra + 4 * done, bgr + 3 * done, pixels - done);
#else
    (void)path;
#endif
    PackRowPlain(bgra + 4 * done, bgr + 3 * done, pixels - done);
}

void UnpackRow(const uint8_t* bgr, const uint8_t* alpha, uint8_t* bgra, std::size_t pixels, SimdPath path)
{
    std::size_t done = 0;
#ifdef ORVANE_FF_X86
    // Same cascade as PackRow; the alpha pointer advances by 4 bytes a pixel like the output, so
    // each pixel keeps its own alpha.
    if (path >= SimdPath::Avx2) done = UnpackRowAvx2(bgr, alpha, bgra, pixels);
    if (path >= SimdPath::Ssse3)
        done += UnpackRowSsse3(bgr + 3 * done, alpha + 4 * done, bgra + 4 * done, pixels - done);
#else
    (void)path;
#endif
    UnpackRowPlain(bgr + 3 * done, alpha + 4 * done, bgra + 4 * done, pixels - done);
}

void PackFrame(const uint32_t* in, uint32_t rowPixels, uint32_t width, uint32_t height, uint8_t* dib, uint32_t stride,
               SimdPath path)
{
    PackRows(in, rowPixels, width, height, 0, height, dib, stride, path);
}

void UnpackFrame(const uint8_t* dib, uint32_t stride, const uint32_t* in, uint32_t* out, uint32_t rowPixels,
                 uint32_t width, uint32_t height, SimdPath path)
{
    UnpackRows(dib, stride, in, out, rowPixels, width, height, 0, height, path);
}

void PackRows(const uint32_t* in, uint32_t rowPixels, uint32_t width, uint32_t height, uint32_t first, uint32_t count,
              uint8_t* dib, uint32_t stride, SimdPath path)
{
    // Row y lands in DIB row height - 1 - y: with height 4, row 0 goes to row 3. The range must
    // stay within height, or that unsigned subtraction wraps.
    for (uint32_t y = first; y < first + count; ++y)
        PackRow(reinterpret_cast<const uint8_t*>(in + std::size_t{y} * rowPixels),
                dib + std::size_t{height - 1 - y} * stride, width, path);
}

void UnpackRows(const uint8_t* dib, uint32_t stride, const uint32_t* in, uint32_t* out, uint32_t rowPixels,
                uint32_t width, uint32_t height, uint32_t first, uint32_t count, SimdPath path)
{
    for (uint32_t y = first; y < first + count; ++y) {
        const uint32_t* inRow = in + std::size_t{y} * rowPixels;
        uint32_t* outRow = out + std::size_t{y} * rowPixels;
        UnpackRow(dib + std::size_t{height - 1 - y} * stride, reinterpret_cast<const uint8_t*>(inRow),
                  reinterpret_cast<uint8_t*>(outRow), width, path);
        // In place, the columns past width already hold their values, and memcpy must not be given
        // overlapping ranges. With rowPixels 1928 and width 1920, 8 pixels (32 bytes) are copied.
        if (inRow != outRow && rowPixels > width)
            std::memcpy(outRow + width, inRow + width, std::size_t{rowPixels - width} * 4);
    }
}

}  // namespace orvane_bridge

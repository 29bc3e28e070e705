/*
 * GetBitmapSize, the base classes' size of an uncompressed bitmap: rows of
 * biWidth x biBitCount bits padded to 32 bits, times |biHeight|, in unsigned
 * 32-bit arithmetic, so a size beyond 32 bits wraps as it does on the
 * platform (biWidth is read as unsigned, as there).
 *
 * This header includes nothing, so code built without the platform's headers
 * (over a copy of the record with the same fields) computes the very same
 * size; kit/media_type.h publishes it with the media types. A caller that
 * must not meet a wrapped size refuses such frames first.
 */
#ifndef ORVANE_KIT_BITMAP_SIZE_H
#define ORVANE_KIT_BITMAP_SIZE_H

// Any record with BITMAPINFOHEADER's biWidth, biHeight, biBitCount and
// biSizeImage; returns the type of biSizeImage, where the size belongs (DWORD).
template <class BitmapHeader>
constexpr auto GetBitmapSize(const BitmapHeader* header) -> decltype(header->biSizeImage)
{
    using Size = decltype(header->biSizeImage);
    static_assert(sizeof(Size) == 4 && Size(-1) > 0, "sizes are unsigned 32-bit");
    const Size rowBits = static_cast<Size>(header->biWidth) * static_cast<Size>(header->biBitCount);
    const Size rows = header->biHeight < 0 ? Size(0) - static_cast<Size>(header->biHeight)
                                           : static_cast<Size>(header->biHeight);
    return (rowBits + 31) / 32 * 4 * rows;
}

#endif

/*
 * The geometry of the 24-bit frames an instance processes, and a view of one
 * frame in it: packed rows of 3-byte pixels (blue, green, red), 3 * width
 * bytes each with nothing between rows, as FreeFrame 1.0 defines a 24-bit
 * frame and as Orvane hands it over; the first row in memory is either the
 * top or the bottom of the picture. Effects touch only the frame's bytes.
 */
#ifndef ORVANE_PLUGINS_COMMON_FRAME_H
#define ORVANE_PLUGINS_COMMON_FRAME_H

#include <cstddef>
#include <cstdint>

#include "core/freeframe.h"

namespace orvane_ff {

struct FrameGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    std::size_t rowBytes = 0;  // 3 * width: the pixel bytes of one row
    std::size_t stride = 0;    // from one row to the next: rowBytes, rows are packed
    bool topDown = false;      // the first row in memory is the top row

    // False for anything but a 24-bit frame of a known orientation whose
    // size the address space can hold.
    static bool FromVideoInfo(const VideoInfoStruct& info, FrameGeometry& geometry);

    bool Empty() const { return width == 0 || height == 0; }
};

struct Frame {
    uint8_t* pixels;  // first byte of the first row in memory
    const FrameGeometry& geometry;

    // Row `index` in memory order.
    uint8_t* Row(uint32_t index) const { return pixels + index * geometry.stride; }

    // Row `y` of the picture, counted from the top.
    uint8_t* PictureRow(uint32_t y) const
    {
        return Row(geometry.topDown ? y : geometry.height - 1 - y);
    }

    // Calls run(bytes, count) for each stretch of pixel bytes that lie one
    // after another in memory: the whole frame at once for packed rows, as
    // hosts hand frames over; row by row for a geometry whose stride leaves
    // filler between rows (the loops keep working for DIB rows too, and
    // their tests run both). Every stretch holds whole pixels.
    template <class Run>
    void ForEachRun(Run&& run) const
    {
        if (geometry.stride == geometry.rowBytes) {
            run(pixels, geometry.rowBytes * geometry.height);
            return;
        }
        for (uint32_t y = 0; y < geometry.height; ++y) run(Row(y), geometry.rowBytes);
    }
};

}  // namespace orvane_ff

#endif

/*
 * The rows of one 24-bit frame, in the layouts it meets on its way: a sample
 * buffer holds it as a DIB (each row of width * 3 pixel bytes padded to a
 * multiple of 4 bytes), and a FreeFrame 1.0 plug-in takes it packed (rows of
 * exactly width * 3 bytes, one after the other), or as packed 32-bit pixels
 * when it takes only those (core/rgb32_rows.h). PackRows and UnpackRows move
 * a frame between the first two; they allocate nothing and touch nothing
 * outside the frame's bytes. kFrameSlackBytes is the room every buffer handed
 * to a plug-in leaves after the frame.
 */
#ifndef ORVANE_CORE_FRAME_ROWS_H
#define ORVANE_CORE_FRAME_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvane {

// Spare bytes, readable and writable, after every frame a plug-in is handed.
// Plug-ins were written for hosts that left room there: many move 3-byte
// pixels with 4-byte loads and stores, so the last pixel reads and writes the
// byte after the frame, and vector loops load a whole register at a frame's
// last pixels. 64 bytes hold the widest x86 register (AVX-512) loaded from the
// frame's last byte, and are one cache line: nothing a frame would notice.
constexpr uint64_t kFrameSlackBytes = 64;

struct FrameRows {
    // Sizes in 64 bits: a 32-bit product of width and height can wrap.
    uint64_t rowBytes;  // width * 3, the pixel bytes of one row
    uint64_t stride;    // rowBytes rounded up to a multiple of 4: one row of the sample buffer
    uint64_t height;

    static FrameRows Of(uint32_t width, uint32_t height)
    {
        const uint64_t rowBytes = uint64_t{width} * 3u;
        return FrameRows{rowBytes, (rowBytes + 3u) & ~uint64_t{3}, height};
    }
    // Rows with filler bytes after their pixels: the plug-in needs them packed.
    bool Padded() const { return stride != rowBytes; }
    // Bytes of the frame in a sample buffer, filler included.
    uint64_t BufferBytes() const { return stride * height; }
    // Bytes of the packed frame.
    uint64_t PackedBytes() const { return rowBytes * height; }
    // Bytes of the frame as packed 32-bit pixels.
    uint64_t Rgb32Bytes() const { return rowBytes / 3u * 4u * height; }
};

// Copies the pixel bytes of every row of `buffer` (BufferBytes() bytes) into
// `packed` (PackedBytes() bytes).
inline void PackRows(const FrameRows& rows, const uint8_t* buffer, uint8_t* packed)
{
    const size_t rowBytes = static_cast<size_t>(rows.rowBytes), stride = static_cast<size_t>(rows.stride);
    for (uint64_t row = 0; row < rows.height; ++row) {
        std::memcpy(packed, buffer, rowBytes);
        packed += rowBytes;
        buffer += stride;
    }
}

// Copies the rows of `packed` into the pixel bytes of `buffer`. The filler
// bytes of `buffer` are taken from `filler` (a buffer of the same layout) when
// it is given, and left as they are when it is null.
inline void UnpackRows(const FrameRows& rows, const uint8_t* packed, uint8_t* buffer, const uint8_t* filler)
{
    const size_t rowBytes = static_cast<size_t>(rows.rowBytes), stride = static_cast<size_t>(rows.stride);
    for (uint64_t row = 0; row < rows.height; ++row) {
        std::memcpy(buffer, packed, rowBytes);
        if (filler) std::memcpy(buffer + rowBytes, filler + rowBytes, stride - rowBytes);
        packed += rowBytes;
        buffer += stride;
        if (filler) filler += stride;
    }
}

}  // namespace orvane

#endif

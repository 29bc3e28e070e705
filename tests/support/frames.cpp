/*
 * Known-pixel RGB24 frames: layout arithmetic, the pattern, and the
 * byte-by-byte comparisons with their position reports.
 */
#include "frames.h"

#include <algorithm>
#include <cstdio>

namespace orvane_test {

namespace {

const char* const kChannelNames[3] = {"blue", "green", "red"};

// Pixel bytes of a row without padding: 963 for width 321. A width of 0 or less counts as an empty
// row, which makes the stride and the image size 0 too.
uint32_t PixelBytes(int32_t width)
{
    return width > 0 ? 3u * static_cast<uint32_t>(width) : 0u;
}

// Picture row (0 at the top) shown by buffer row `row`.
uint32_t PictureRow(const FrameFormat& format, uint32_t row)
{
    // With height 240, buffer row 3 shows picture row 236. The subtraction is reached only for a
    // positive height, so RowCount is at least 1 and cannot wrap below zero.
    return format.height > 0 ? RowCount(format) - 1 - row : row;
}

std::string Hex(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

}  // namespace

uint32_t RowStride(int32_t width)
{
    // Adding 3 and clearing the two low bits rounds up: 963 becomes 966, then 964, while 960 stays
    // 960.
    return (PixelBytes(width) + 3u) & ~3u;
}

uint32_t RowCount(const FrameFormat& format)
{
    // Through 64 bits, so INT32_MIN has an absolute value too.
    int64_t height = format.height;
    return static_cast<uint32_t>(height < 0 ? -height : height);
}

uint32_t ImageSize(const FrameFormat& format)
{
    return RowStride(format.width) * RowCount(format);
}

uint8_t PatternByte(uint32_t frame, uint32_t x, uint32_t y, uint32_t channel)
{
    // A mixing hash: neighbouring pixels, rows, channels and frames all differ,
    // so no shift, flip, channel swap or repeated frame goes unnoticed.
    uint32_t v = frame * 0x9E3779B1u + y * 0x85EBCA77u + x * 0xC2B2AE3Du + channel * 0x27D4EB2Fu;
    // The shifts bring high bits down into the byte that is returned. Without them it would depend
    // only on the low bytes of the inputs, and frames 0 and 256 would look alike.
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    v ^= v >> 15;
    return static_cast<uint8_t>(v);
}

uint8_t PaddingByte(uint32_t frame, uint32_t row, uint32_t k)
{
    // Setting the top bit keeps the result in 0x80..0xFF, hence never 0. Frame 7, row 3, k 0 gives
    // 292, masked to 0x24, so 0xA4.
    return static_cast<uint8_t>(0x80u | ((frame * 37u + row * 11u + k * 5u) & 0x7Fu));
}

void FillFrame(const FrameFormat& format, uint32_t frame, uint8_t* buffer)
{
    const uint32_t pixel_bytes = PixelBytes(format.width);
    const uint32_t stride = RowStride(format.width);
    const uint32_t rows = RowCount(format);
    for (uint32_t row = 0; row < rows; ++row) {
        uint8_t* out = buffer + static_cast<size_t>(row) * stride;
        // Pixels follow the picture row but padding follows the buffer row, so flipping the
        // height's sign reorders the pixel rows and leaves the padding sequence in memory order.
        const uint32_t y = PictureRow(format, row);
        for (uint32_t i = 0; i < pixel_bytes; ++i) out[i] = PatternByte(frame, i / 3, y, i % 3);
        // Runs 0 to 3 times; a 320-pixel row already ends on a multiple of 4 and gets no padding.
        for (uint32_t k = 0; pixel_bytes + k < stride; ++k) out[pixel_bytes + k] = PaddingByte(frame, row, k);
    }
}

std::vector<uint8_t> MakeFrame(const FrameFormat& format, uint32_t frame)
{
    std::vector<uint8_t> buffer(ImageSize(format));
    FillFrame(format, frame, buffer.data());
    return buffer;
}

std::string DescribeFrameByte(const FrameFormat& format, size_t offset)
{
    const uint32_t stride = RowStride(format.width);
    // The stride test comes first because the divisions below need a nonzero stride.
    if (stride == 0 || offset >= ImageSize(format)) return "beyond the image";
    // For 321 x 240, offset 2945 is 3 * 964 + 53: buffer row 3, column 17, channel 2. Offset 3855
    // has 963 left over, the row's padding byte 0.
    const uint32_t row = static_cast<uint32_t>(offset / stride);
    const uint32_t in_row = static_cast<uint32_t>(offset % stride);
    std::string text = "buffer row " + std::to_string(row) + " (picture row " +
                       std::to_string(PictureRow(format, row)) + "), ";
    if (in_row < PixelBytes(format.width)) {
        text += "column " + std::to_string(in_row / 3) + ", channel " + std::to_string(in_row % 3) + " (" +
                kChannelNames[in_row % 3] + ")";
    } else {
        text += "padding byte " + std::to_string(in_row - PixelBytes(format.width));
    }
    return text;
}

::testing::AssertionResult FrameBytesEqual(const FrameFormat& format, uint32_t frame,
                                           const uint8_t* expected, size_t expected_size,
                                           const uint8_t* actual, size_t actual_size)
{
    // std::mismatch reads as many bytes from actual as the expected range holds, so the range is
    // cut to the shorter buffer.
    const size_t common = std::min(expected_size, actual_size);
    const uint8_t* expected_end = expected + common;
    auto mismatch = std::mismatch(expected, expected_end, actual);
    if (mismatch.first == expected_end && expected_size == actual_size) return ::testing::AssertionSuccess();

    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "frame " << frame << " (" << format.width << " x " << format.height << "):";
    if (expected_size != actual_size) failure << " " << actual_size << " bytes, expected " << expected_size << ";";
    // When one buffer is a prefix of the other there is no differing byte, and both iterators
    // stand at the end of the common part, where they must not be dereferenced.
    if (mismatch.first != expected_end) {
        const size_t offset = static_cast<size_t>(mismatch.first - expected);
        failure << " first difference at byte " << offset << ", " << DescribeFrameByte(format, offset) << ": "
                << Hex(*mismatch.second) << ", expected " << Hex(*mismatch.first);
    } else {
        failure << " the first " << common << " bytes agree";
    }
    return failure;
}

::testing::AssertionResult FrameBytesEqual(const FrameFormat& format, uint32_t frame,
                                           const std::vector<uint8_t>& expected,
                                           const std::vector<uint8_t>& actual)
{
    return FrameBytesEqual(format, frame, expected.data(), expected.size(), actual.data(), actual.size());
}

::testing::AssertionResult IsPatternFrame(const FrameFormat& format, uint32_t frame, const uint8_t* actual,
                                          size_t actual_size)
{
    // Rebuilds the whole expected frame on each call, so the check needs no stored reference and a
    // wrong size is reported by FrameBytesEqual.
    const std::vector<uint8_t> expected = MakeFrame(format, frame);
    return FrameBytesEqual(format, frame, expected.data(), expected.size(), actual, actual_size);
}

::testing::AssertionResult IsPatternFrame(const FrameFormat& format, uint32_t frame,
                                          const std::vector<uint8_t>& actual)
{
    return IsPatternFrame(format, frame, actual.data(), actual.size());
}

}  // namespace orvane_test

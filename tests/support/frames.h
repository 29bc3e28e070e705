/*
 * Known-pixel RGB24 frames for tests: the layout of a frame buffer, a
 * deterministic pattern to fill it with, and comparisons that name the first
 * byte that differs. Portable (native and Windows).
 *
 * Layout, as a BITMAPINFOHEADER describes an uncompressed 24-bit image:
 *   - a pixel is 3 bytes in memory order blue, green, red (channels 0, 1, 2);
 *   - a row holds 3 * width bytes of pixels, then padding up to a multiple of 4
 *     (a 321-pixel row: 963 bytes of pixels, 1 byte of padding, stride 964);
 *   - height > 0 is a bottom-up image (the first row in memory is the bottom
 *     row of the picture), height < 0 a top-down one; |height| rows in all;
 *   - width 0 gives rows of 0 bytes, an image of 0 bytes.
 *
 * Pattern: PatternByte(frame, x, y, channel) for picture row y counted from
 * the top, so the bottom-up and top-down buffers of one picture hold the same
 * rows in opposite orders, and a flipped, shifted, reordered or repeated frame
 * differs from the expected one. Padding bytes get PaddingByte values, never
 * 0, so a copy that skips or clears the padding is seen too.
 *
 *   FrameFormat format{321, 240};
 *   std::vector<uint8_t> frame = MakeFrame(format, 7);
 *   EXPECT_TRUE(IsPatternFrame(format, 7, captured.data(), captured.size()));
 */
#ifndef ORVANE_TESTS_SUPPORT_FRAMES_H
#define ORVANE_TESTS_SUPPORT_FRAMES_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane_test {

// The geometry of one RGB24 frame, in BITMAPINFOHEADER terms.
struct FrameFormat {
    int32_t width = 0;   // biWidth: pixels per row, 0 or more
    int32_t height = 0;  // biHeight: > 0 bottom-up, < 0 top-down
};

// Bytes from one row to the next: 3 * width rounded up to a multiple of 4.
uint32_t RowStride(int32_t width);

// Rows in the buffer: |height|.
uint32_t RowCount(const FrameFormat& format);

// Bytes of a whole frame: RowStride(width) * |height| (biSizeImage).
uint32_t ImageSize(const FrameFormat& format);

// The pattern value of one channel (0 blue, 1 green, 2 red) of pixel x in
// picture row y (0 is the top row) of frame number `frame`.
uint8_t PatternByte(uint32_t frame, uint32_t x, uint32_t y, uint32_t channel);

// The filler of padding byte k (0 .. stride - 3 * width - 1) at the end of
// buffer row `row` (0 is the first row in memory) of frame `frame`; never 0.
uint8_t PaddingByte(uint32_t frame, uint32_t row, uint32_t k);

// Writes frame `frame` of the pattern, ImageSize(format) bytes, into buffer.
void FillFrame(const FrameFormat& format, uint32_t frame, uint8_t* buffer);

// Frame `frame` of the pattern as a new buffer of ImageSize(format) bytes.
std::vector<uint8_t> MakeFrame(const FrameFormat& format, uint32_t frame);

// Where byte `offset` of a frame buffer lies, for messages:
// "buffer row 3 (picture row 236), column 17, channel 2 (red)" or
// "buffer row 3 (picture row 236), padding byte 0".
std::string DescribeFrameByte(const FrameFormat& format, size_t offset);

// Compares two frame buffers of `format`. On failure, names the first byte
// that differs (its position as above, both values) and any size difference.
::testing::AssertionResult FrameBytesEqual(const FrameFormat& format, uint32_t frame,
                                           const uint8_t* expected, size_t expected_size,
                                           const uint8_t* actual, size_t actual_size);
::testing::AssertionResult FrameBytesEqual(const FrameFormat& format, uint32_t frame,
                                           const std::vector<uint8_t>& expected,
                                           const std::vector<uint8_t>& actual);

// Compares a frame buffer with MakeFrame(format, frame), padding included.
::testing::AssertionResult IsPatternFrame(const FrameFormat& format, uint32_t frame, const uint8_t* actual,
                                          size_t actual_size);
::testing::AssertionResult IsPatternFrame(const FrameFormat& format, uint32_t frame,
                                          const std::vector<uint8_t>& actual);

}  // namespace orvane_test

#endif

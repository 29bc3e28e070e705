/*
 * The conversions for plug-ins that take only 32-bit frames: the plain loops
 * against a hand-made frame, and every vector loop against the plain one,
 * byte for byte, at every width from 1 to 45 pixels (rows with and without
 * filler, every remainder of a 16-pixel step), one row and several, in
 * buffers that end where an inaccessible page begins, so neither direction
 * may touch a byte past the frame's pixels. Rows keep their order: the
 * instance is told the stream's own orientation (binding_frame_test.cpp).
 * Runs natively and under Wine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_rows.h"
#include "core/rgb32_rows.h"
#include "guarded_buffer.h"

namespace orvane_test {
namespace {

using orvane::FrameRows;
using orvane::RowLoop;

// Bytes that differ from their neighbours and from frame to frame.
void Scribble(uint8_t* bytes, size_t count, uint32_t seed)
{
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(seed >> 16);
    }
}

std::vector<uint8_t> Bytes(const GuardedBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

TEST(Rgb32Rows, PlainLoopsMakeOpaquePixelsAndKeepOnlyColourOnTheWayBack)
{
    // 2 x 2 pixels: rows of 6 bytes padded to 8.
    const FrameRows rows = FrameRows::Of(2, 2);
    const std::vector<uint8_t> frame = {1, 2, 3, 4, 5, 6, 0xF1, 0xF2, 7, 8, 9, 10, 11, 12, 0xF3, 0xF4};
    std::vector<uint8_t> pixels(static_cast<size_t>(rows.Rgb32Bytes()));
    orvane::ExpandTo32(rows, frame.data(), pixels.data(), RowLoop::Plain);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0xFF}));

    const std::vector<uint8_t> processed = {21, 22, 23, 0, 24, 25, 26, 9, 27, 28, 29, 0x80, 30, 31, 32, 0xFF};
    std::vector<uint8_t> kept(frame.size(), 0xEE), copied(frame.size(), 0xEE);
    orvane::NarrowTo24(rows, processed.data(), kept.data(), nullptr, RowLoop::Plain);
    orvane::NarrowTo24(rows, processed.data(), copied.data(), frame.data(), RowLoop::Plain);
    EXPECT_EQ(kept, (std::vector<uint8_t>{21, 22, 23, 24, 25, 26, 0xEE, 0xEE, 27, 28, 29, 30, 31, 32, 0xEE, 0xEE}));
    EXPECT_EQ(copied, (std::vector<uint8_t>{21, 22, 23, 24, 25, 26, 0xF1, 0xF2, 27, 28, 29, 30, 31, 32, 0xF3, 0xF4}));
}

class Rgb32RowLoops : public ::testing::TestWithParam<RowLoop> {};

TEST_P(Rgb32RowLoops, MatchThePlainLoopsAtEveryWidthAndTouchNothingPastTheFrame)
{
    const RowLoop loop = GetParam();
    if (!orvane::RowLoopRuns(loop)) GTEST_SKIP() << "this processor does not run it";
    for (uint32_t height : {1u, 3u}) {
        for (uint32_t width = 1; width <= 45; ++width) {
            const std::string context = std::to_string(width) + " x " + std::to_string(height);
            const FrameRows rows = FrameRows::Of(width, height);
            const size_t frameBytes = static_cast<size_t>(rows.BufferBytes());
            const size_t pixelBytes = static_cast<size_t>(rows.Rgb32Bytes());

            GuardedBuffer frame(frameBytes);
            Scribble(frame.Data(), frameBytes, width * 7 + height);
            GuardedBuffer plainPixels(pixelBytes), vectorPixels(pixelBytes);
            orvane::ExpandTo32(rows, frame.Data(), plainPixels.Data(), RowLoop::Plain);
            orvane::ExpandTo32(rows, frame.Data(), vectorPixels.Data(), loop);
            ASSERT_EQ(Bytes(plainPixels), Bytes(vectorPixels)) << context << ": to 32 bits";

            // Back, alpha anything: with the filler taken from the frame, and left alone.
            GuardedBuffer processed(pixelBytes);
            Scribble(processed.Data(), pixelBytes, width * 13 + height);
            for (const uint8_t* filler : {static_cast<const uint8_t*>(frame.Data()), static_cast<const uint8_t*>(nullptr)}) {
                GuardedBuffer plainFrame(frameBytes), vectorFrame(frameBytes);
                Scribble(plainFrame.Data(), frameBytes, width);
                Scribble(vectorFrame.Data(), frameBytes, width);
                orvane::NarrowTo24(rows, processed.Data(), plainFrame.Data(), filler, RowLoop::Plain);
                orvane::NarrowTo24(rows, processed.Data(), vectorFrame.Data(), filler, loop);
                ASSERT_EQ(Bytes(plainFrame), Bytes(vectorFrame)) << context << (filler ? ": back, filler copied" : ": back");
            }
            EXPECT_TRUE(frame.FillerUntouched()) << context;
        }
    }
}

std::string LoopName(const ::testing::TestParamInfo<RowLoop>& info)
{
    return info.param == RowLoop::Ssse3 ? "ssse3" : "plain";
}

INSTANTIATE_TEST_SUITE_P(Forced, Rgb32RowLoops, ::testing::Values(RowLoop::Ssse3), LoopName);

}  // namespace
}  // namespace orvane_test

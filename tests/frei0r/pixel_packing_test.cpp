// orvane.so's conversions between frei0r's BGRA frames and the worker's
// RGB24 DIB rows: every vector form against the plain one at every width
// from 1 to 45 pixels (each block size, one block more, every tail) and at
// widths where the AVX2 blocks leave SSSE3 ones, on rows that end or begin
// at an inaccessible page; and the frames' row order, stride and alpha.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "case_name.h"
#include "frei0r/pixel_packing.h"
#include "guarded_buffer.h"

namespace {

using orvane_bridge::SimdPath;
using orvane_test::Guarded;
using orvane_test::GuardedBuffer;

struct FormCase {
    const char* name;
    SimdPath path;
};

void PrintTo(const FormCase& c, std::ostream* out)
{
    *out << c.name;
}

// 1..45, then 32 + 16 and beyond.
std::vector<std::size_t> Widths()
{
    std::vector<std::size_t> widths;
    for (std::size_t width = 1; width <= 45; ++width) widths.push_back(width);
    for (std::size_t width : {48, 63, 97, 1920}) widths.push_back(width);
    return widths;
}

const FormCase kForms[] = {
    {"plain", SimdPath::Scalar},
    {"ssse3", SimdPath::Ssse3},
    {"avx2", SimdPath::Avx2},
};

void Fill(uint8_t* bytes, std::size_t size, unsigned seed)
{
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + seed * 101 + (i >> 3));
}

class PixelPackingForms : public ::testing::TestWithParam<FormCase> {
protected:
    void SetUp() override
    {
        if (!orvane_ff::SimdPathRuns(GetParam().path)) GTEST_SKIP() << "this processor lacks " << GetParam().name;
    }
};

TEST_P(PixelPackingForms, PackRowMatchesThePlainFormAtEveryWidth)
{
    for (Guarded side : {Guarded::End, Guarded::Start}) {
        for (std::size_t width : Widths()) {
            GuardedBuffer in(width * 4, side), out(width * 3, side);
            Fill(in.Data(), in.Size(), static_cast<unsigned>(width));
            std::vector<uint8_t> expected(width * 3);
            orvane_bridge::PackRowPlain(in.Data(), expected.data(), width);
            orvane_bridge::PackRow(in.Data(), out.Data(), width, GetParam().path);
            EXPECT_EQ(0, std::memcmp(expected.data(), out.Data(), expected.size())) << "width " << width;
            EXPECT_TRUE(out.FillerUntouched()) << "width " << width;
        }
    }
}

TEST_P(PixelPackingForms, UnpackRowMatchesThePlainFormAtEveryWidth)
{
    for (Guarded side : {Guarded::End, Guarded::Start}) {
        for (std::size_t width : Widths()) {
            GuardedBuffer in(width * 3, side), alpha(width * 4, side), out(width * 4, side);
            Fill(in.Data(), in.Size(), static_cast<unsigned>(width));
            Fill(alpha.Data(), alpha.Size(), static_cast<unsigned>(width) + 7);
            std::vector<uint8_t> expected(width * 4);
            orvane_bridge::UnpackRowPlain(in.Data(), alpha.Data(), expected.data(), width);
            orvane_bridge::UnpackRow(in.Data(), alpha.Data(), out.Data(), width, GetParam().path);
            EXPECT_EQ(0, std::memcmp(expected.data(), out.Data(), expected.size())) << "width " << width;
            EXPECT_TRUE(out.FillerUntouched()) << "width " << width;

            // Alpha from the output itself, as when a host hands the same frame in and out.
            std::memcpy(out.Data(), alpha.Data(), alpha.Size());
            orvane_bridge::UnpackRow(in.Data(), out.Data(), out.Data(), width, GetParam().path);
            EXPECT_EQ(0, std::memcmp(expected.data(), out.Data(), expected.size())) << "in place, width " << width;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PixelPackingForms, ::testing::ValuesIn(kForms), orvane_test::CaseName());

// A 3 x 2 picture, in rows of 3 pixels and in rows of 4 whose last is
// padding: the DIB's first row is frei0r's last, each row 9 bytes of pixels
// and 3 of filler (left alone); unpacking gives back each pixel with its own
// alpha, and the padding from the input untouched by what the DIB holds,
// whether the output is another frame or the input itself; and the same
// done a row at a time.
TEST(PixelPackingFrame, RowsGoBottomUpWithTheirStrideAndComeBackWithTheirAlphaAndPadding)
{
    const uint32_t picture[2][4] = {{0x10010203, 0x11040506, 0x12070809, 0x7F5A5A5A},  // A R G B as a word
                                    {0x130A0B0C, 0x140D0E0F, 0x15101112, 0x7E6B6B6B}};
    const uint8_t packed[24] = {0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0xEE, 0xEE, 0xEE,
                                0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0xEE, 0xEE, 0xEE};
    for (const uint32_t rowPixels : {3u, 4u}) {
        uint32_t in[8];
        for (uint32_t y = 0; y < 2; ++y) std::memcpy(in + y * rowPixels, picture[y], rowPixels * 4);
        uint8_t dib[24];
        std::memset(dib, 0xEE, sizeof dib);
        orvane_bridge::PackFrame(in, rowPixels, 3, 2, dib, 12);
        EXPECT_EQ(0, std::memcmp(packed, dib, sizeof dib)) << rowPixels << " pixels a row";
        // Row by row, the last first, as threads sharing the frame may do it.
        uint8_t pieces[24];
        std::memset(pieces, 0xEE, sizeof pieces);
        for (uint32_t y = 2; y-- > 0;) orvane_bridge::PackRows(in, rowPixels, 3, 2, y, 1, pieces, 12);
        EXPECT_EQ(0, std::memcmp(packed, pieces, sizeof pieces)) << rowPixels << " pixels a row, row by row";

        for (uint8_t& byte : dib) byte = static_cast<uint8_t>(~byte);
        uint32_t apart[8] = {};
        uint32_t same[8];
        std::memcpy(same, in, sizeof in);
        orvane_bridge::UnpackFrame(dib, 12, in, apart, rowPixels, 3, 2);
        orvane_bridge::UnpackFrame(dib, 12, same, same, rowPixels, 3, 2);
        uint32_t rowwise[8] = {};
        for (uint32_t y = 2; y-- > 0;) orvane_bridge::UnpackRows(dib, 12, in, rowwise, rowPixels, 3, 2, y, 1);
        for (uint32_t i = 0; i < 2 * rowPixels; ++i) {
            const uint32_t want = i % rowPixels == 3 ? in[i] : (~in[i] & 0x00FFFFFFu) | (in[i] & 0xFF000000u);
            EXPECT_EQ(want, apart[i]) << rowPixels << " pixels a row, pixel " << i;
            EXPECT_EQ(want, same[i]) << rowPixels << " pixels a row, in place, pixel " << i;
            EXPECT_EQ(want, rowwise[i]) << rowPixels << " pixels a row, row by row, pixel " << i;
        }
    }
}

}  // namespace

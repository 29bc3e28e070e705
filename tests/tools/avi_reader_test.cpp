/*
 * The tool's reader of AVI files (tools/orvane/filters/avi_reader.h), natively under
 * the sanitizers: every readable shape gives its stream's description and
 * its frames, in order, byte for byte, and says when the file ends inside
 * one; files for the platform are left to it with a reason, and headers no
 * reader can make video of are called impossible with theirs; and no
 * damaged size makes it read outside the file or loop.
 */
#include "avi_shape.h"
#include "case_name.h"
#include "memory_bytes.h"

#include "tools/orvane/filters/avi_reader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvane_test {
namespace {

class ReadableShapeTest : public ::testing::TestWithParam<NamedShape> {};

TEST_P(ReadableShapeTest, DescribesTheStreamAndGivesEveryFrame)
{
    const NamedShape& c = GetParam();
    MemoryBytes file(BuildAvi(c.shape));
    AviVideo video;
    std::string reason;
    ASSERT_EQ(AviVerdict::Read, ReadAviVideo(file, &video, &reason)) << reason;
    EXPECT_EQ(c.shape.format.width, video.width);
    EXPECT_EQ(c.shape.format.height, video.height);
    EXPECT_EQ(ImageSize(c.shape.format), video.frame_bytes);
    EXPECT_EQ(c.shape.audio_streams, video.stream);
    EXPECT_EQ(uint64_t{c.shape.frames}, video.frame_count);
    if (c.shape.rate) {
        EXPECT_EQ(c.shape.rate, video.rate);
        EXPECT_EQ(c.shape.scale, video.scale);
    } else {
        // Microseconds per frame, as the main header has them.
        EXPECT_EQ(1000000u, video.rate);
        EXPECT_EQ(c.shape.micro_seconds_per_frame, video.scale);
    }

    AviFrameWalker frames(file, video);
    AviFrame frame;
    uint32_t n = 0;
    for (; frames.Next(&frame); ++n) {
        ASSERT_LT(n, c.frames_read) << "a frame more than the file holds";
        std::vector<uint8_t> bytes(frame.size);
        ASSERT_TRUE(file.ReadAt(frame.offset, bytes.data(), frame.size));
        EXPECT_TRUE(FrameBytesEqual(c.shape.format, n, ShapeFrame(c.shape, n), bytes));
    }
    EXPECT_EQ(c.frames_read, n);
    EXPECT_EQ(c.cut, frames.Truncated());
    EXPECT_FALSE(frames.Next(&frame)) << "the walk stays at its end";
    EXPECT_EQ(0, file.ReadsPastEnd());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadableShapeTest, ::testing::ValuesIn(ReadableShapes()), CaseName());

// A frame chunk's size is the file's to say: a larger one is handed on as it
// is, for the caller to refuse.
TEST(AviReader, HandsOnAChunkLargerThanAFrame)
{
    AviShape shape;
    shape.odd_frame = 2;
    MemoryBytes file(BuildAvi(shape));
    AviVideo video;
    std::string reason;
    ASSERT_EQ(AviVerdict::Read, ReadAviVideo(file, &video, &reason)) << reason;
    AviFrameWalker frames(file, video);
    AviFrame frame;
    for (uint32_t n = 0; n < 3; ++n) ASSERT_TRUE(frames.Next(&frame));
    EXPECT_EQ(video.frame_bytes + 4, frame.size);
}

struct RefusedCase {
    const char* name;
    void (*damage)(AviShape& shape, std::vector<uint8_t>& bytes);
    const char* reason;  // part of what the reader says
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// The offset of the first `code` in the file.
size_t Find(const std::vector<uint8_t>& bytes, const char* code)
{
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, code, 4) == 0) return i;
    ADD_FAILURE() << code << " not in the file";
    return 0;
}

void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The frame size the headers (avih and strf) give.
void ClaimSize(std::vector<uint8_t>& b, uint32_t width, uint32_t height)
{
    SetU32(b, Find(b, "avih") + 8 + 32, width);
    SetU32(b, Find(b, "avih") + 8 + 36, height);
    SetU32(b, Find(b, "strf") + 12, width);
    SetU32(b, Find(b, "strf") + 16, height);
}

// Files that are no uncompressed 24-bit RGB AVI but may be video, or whose
// headers are more than the reader takes: the platform gets them.
const RefusedCase kForPlatform[] = {
    {"empty", [](AviShape&, std::vector<uint8_t>& b) { b.clear(); }, "not a RIFF 'AVI ' file"},
    {"not_riff", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data(), "RIFX", 4); }, "not a RIFF"},
    {"riff_wave", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "WAVE", 4); }, "not a RIFF"},
    {"compressed", [](AviShape& s, std::vector<uint8_t>& b) {
         s.compression = 0x47504A4D;  // MJPG
         b = BuildAvi(s);
     }, "not uncompressed 24-bit RGB"},
    {"32_bits", [](AviShape& s, std::vector<uint8_t>& b) {
         s.bit_count = 32;
         b = BuildAvi(s);
     }, "not uncompressed 24-bit RGB"},
    // A header list that names more than any real header needs: nothing that size is read.
    {"hdrl_huge", [](AviShape&, std::vector<uint8_t>& b) {
         b.resize(0x200000, 0);
         SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
         SetU32(b, Find(b, "hdrl") - 4, 0x180000);
     }, "headers too large"},
    // The video stream after 100 others would need a three-digit chunk id.
    {"video_stream_past_number_99", [](AviShape& s, std::vector<uint8_t>& b) {
         s.audio_streams = 100;
         b = BuildAvi(s);
     }, "two digits"},
};

// Headers no reader can make video of, uncompressed or not: said at once,
// rather than handed to the platform's splitter, which may wait for ever.
const RefusedCase kImpossible[] = {
    {"width_0", [](AviShape& s, std::vector<uint8_t>& b) {
         s.format = {0, 24};
         b = BuildAvi(s);
     }, "its frames are 0 pixels wide"},
    {"width_minus_64", [](AviShape&, std::vector<uint8_t>& b) { ClaimSize(b, static_cast<uint32_t>(-64), 24); },
     "its frame width is negative (-64)"},
    {"height_0", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, Find(b, "strf") + 16, 0); },
     "its frames are 0 rows high"},
    {"height_int_min", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, Find(b, "strf") + 16, 0x80000000u); },
     "out of range"},
    // 40000 x 20000 x 3 bytes: more than a sample's signed 32-bit length.
    {"40000_x_20000", [](AviShape&, std::vector<uint8_t>& b) { ClaimSize(b, 40000, 20000); },
     "its frames of 40000 x 20000 pixels take 2400000000 bytes each as RGB24"},
    {"65535_x_65535", [](AviShape&, std::vector<uint8_t>& b) { ClaimSize(b, 65535, 65535); },
     "more than a sample holds"},
    // A decoder would make RGB24 frames of that size too.
    {"compressed_40000_x_40000", [](AviShape& s, std::vector<uint8_t>& b) {
         s.compression = 0x47504A4D;
         b = BuildAvi(s);
         ClaimSize(b, 40000, 40000);
     }, "more than a sample holds"},
    {"compressed_width_0", [](AviShape& s, std::vector<uint8_t>& b) {
         s.compression = 0x47504A4D;
         s.format = {0, 24};
         b = BuildAvi(s);
     }, "0 pixels wide"},
    {"uncompressed_13_bits", [](AviShape& s, std::vector<uint8_t>& b) {
         s.bit_count = 13;
         b = BuildAvi(s);
     }, "its uncompressed frames have 13 bits a pixel"},
    {"no_video_stream", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data() + Find(b, "vids"), "txts", 4); },
     "it has no video stream"},
    {"sound_only", [](AviShape& s, std::vector<uint8_t>& b) {
         s.audio_streams = 1;
         b = BuildAvi(s);
         std::memcpy(b.data() + Find(b, "vids"), "txts", 4);
     }, "it holds sound but no video stream"},
    {"strf_too_short", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, Find(b, "strf") + 4, 20); },
     "no bitmap format"},
    {"no_hdrl", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data() + Find(b, "hdrl"), "hdrx", 4); },
     "no header list"},
    {"no_movi", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data() + Find(b, "movi"), "movx", 4); },
     "no movi list"},
    {"movi_before_hdrl", [](AviShape&, std::vector<uint8_t>& b) {
         // The first list after the RIFF header becomes the movi list.
         std::memcpy(b.data() + Find(b, "hdrl"), "movi", 4);
     }, "no header list (hdrl) before its frames"},
    // A header list that names more bytes than the file has: nothing that size is read.
    {"hdrl_past_the_end", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, Find(b, "hdrl") - 4, 0x7FFFFFF0u); },
     "its headers run past the end of the file"},
    // A Motion-JPEG file cut inside its headers: no decoder is missing, the file is.
    {"compressed_cut_in_its_headers", [](AviShape& s, std::vector<uint8_t>& b) {
         s.compression = 0x47504A4D;
         b = BuildAvi(s);
         b.resize(Find(b, "strf") + 12);
     }, "its headers run past the end of the file (byte "},
    {"hdrl_past_the_end_of_its_riff", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, 4, 40); },
     "its headers run past the end of its RIFF list (byte 48)"},
};

class RefusedFileTest : public ::testing::TestWithParam<RefusedCase> {
protected:
    void Expect(AviVerdict expected)
    {
        const RefusedCase& c = GetParam();
        AviShape shape;
        std::vector<uint8_t> bytes = BuildAvi(shape);
        c.damage(shape, bytes);
        MemoryBytes file(std::move(bytes));
        AviVideo video;
        std::string reason;
        EXPECT_EQ(expected, ReadAviVideo(file, &video, &reason)) << reason;
        EXPECT_NE(std::string::npos, reason.find(c.reason)) << reason;
        EXPECT_EQ(0, file.ReadsPastEnd());
    }
};

class ForPlatformTest : public RefusedFileTest {};
class ImpossibleTest : public RefusedFileTest {};

TEST_P(ForPlatformTest, IsLeftToThePlatform) { Expect(AviVerdict::ForPlatform); }
TEST_P(ImpossibleTest, IsRefusedWithItsReason) { Expect(AviVerdict::Impossible); }

INSTANTIATE_TEST_SUITE_P(Files, ForPlatformTest, ::testing::ValuesIn(kForPlatform), CaseName());
INSTANTIATE_TEST_SUITE_P(Files, ImpossibleTest, ::testing::ValuesIn(kImpossible), CaseName());

// A chunk at the start of an OpenDML RIFF 'AVIX' whose size would wrap a
// 32-bit offset back to where it stands (0xFFFFFFF7 with its pad byte,
// 0xFFFFFFF8 without) or a few bytes on: the walk gives the first RIFF's
// frames and ends there, cut short, at once, and stays ended though a
// third RIFF follows.
TEST(AviReader, EndsAtAChunkSizeThatWouldWrapAnOffset)
{
    for (uint32_t size : {0xFFFFFFF7u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        AviShape shape;
        shape.frames = 6;
        shape.format = {4, 2};
        shape.frames_per_riff = 2;
        std::vector<uint8_t> bytes = BuildAvi(shape);
        const size_t avix = Find(bytes, "AVIX");
        std::memcpy(bytes.data() + avix + 4, "JUNK", 4);  // the second RIFF's movi list becomes JUNK of that size
        SetU32(bytes, avix + 8, size);
        MemoryBytes file(std::move(bytes));
        AviVideo video;
        std::string reason;
        ASSERT_EQ(AviVerdict::Read, ReadAviVideo(file, &video, &reason)) << reason;
        AviFrameWalker frames(file, video);
        AviFrame frame;
        uint32_t n = 0;
        while (n <= shape.frames && frames.Next(&frame)) ++n;
        EXPECT_EQ(2u, n) << std::hex << size;
        EXPECT_TRUE(frames.Truncated()) << std::hex << size;
        EXPECT_FALSE(frames.Next(&frame)) << std::hex << size;
        EXPECT_EQ(0, file.ReadsPastEnd());
    }
}

// Every byte of the headers and of the first frames' chunk headers set to
// 0x00 and to 0xFF in turn: whatever the reader then says, it reads nothing
// outside the file and its walk ends (the sanitizers watch the rest).
TEST(AviReader, DamagedBytesNeverMakeItReadOutsideTheFileOrLoop)
{
    AviShape shape;
    shape.frames = 3;
    shape.format = {4, 2};
    shape.frames_per_riff = 2;
    const std::vector<uint8_t> intact = BuildAvi(shape);
    const size_t movi = Find(intact, "movi");
    for (size_t at = 0; at < movi + 80 && at < intact.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
            MemoryBytes file(intact);
            file.Bytes()[at] = value;
            AviVideo video;
            std::string reason;
            if (ReadAviVideo(file, &video, &reason) == AviVerdict::Read) {
                AviFrameWalker frames(file, video);
                AviFrame frame;
                // Each chunk takes 8 bytes at least, so no walk has more chunks than that.
                size_t steps = 0;
                while (frames.Next(&frame) && steps <= intact.size() / 8) ++steps;
                EXPECT_LE(steps, intact.size() / 8) << "byte " << at << " = " << int{value} << ": the walk does not end";
            }
            EXPECT_EQ(0, file.ReadsPastEnd()) << "byte " << at << " = " << int{value};
        }
    }
}

}  // namespace
}  // namespace orvane_test

/*
 * The tool's reader of uncompressed AVI files (tools/orvane/avi_reader.h),
 * natively under the sanitizers: every readable shape gives its stream's
 * description and its frames, in order, byte for byte, and says when the
 * file ends inside one; files for the platform instead are refused with a
 * reason; and no damaged size makes it read outside the file or loop.
 */
#include "avi_shape.h"
#include "case_name.h"

#include "tools/orvane/avi_reader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvane_test {
namespace {

// The reader's bytes from memory, counting reads that reach past the end.
class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* bytes, uint32_t size) override
    {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset) {
            ++m_reads_past_end;
            return false;
        }
        std::memcpy(bytes, m_bytes.data() + offset, size);
        return true;
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    int ReadsPastEnd() const { return m_reads_past_end; }

private:
    std::vector<uint8_t> m_bytes;
    int m_reads_past_end = 0;
};

class ReadableShapeTest : public ::testing::TestWithParam<NamedShape> {};

TEST_P(ReadableShapeTest, DescribesTheStreamAndGivesEveryFrame)
{
    const NamedShape& c = GetParam();
    MemoryBytes file(BuildAvi(c.shape));
    AviVideo video;
    std::string reason;
    ASSERT_TRUE(ReadAviVideo(file, &video, &reason)) << reason;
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
    ASSERT_TRUE(ReadAviVideo(file, &video, &reason)) << reason;
    AviFrameWalker frames(file, video);
    AviFrame frame;
    for (uint32_t n = 0; n < 3; ++n) ASSERT_TRUE(frames.Next(&frame));
    EXPECT_EQ(video.frame_bytes + 4, frame.size);
}

struct RefusedCase {
    const char* name;
    void (*damage)(AviShape& shape, std::vector<uint8_t>& bytes);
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

// Files that are no uncompressed 24-bit RGB AVI, or whose headers cannot be
// trusted: the platform gets them instead.
const RefusedCase kRefused[] = {
    {"empty", [](AviShape&, std::vector<uint8_t>& b) { b.clear(); }},
    {"not_riff", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data(), "RIFX", 4); }},
    {"riff_wave", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data() + 8, "WAVE", 4); }},
    {"compressed", [](AviShape& s, std::vector<uint8_t>& b) {
         s.compression = 0x47504A4D;  // MJPG
         b = BuildAvi(s);
     }},
    {"32_bits", [](AviShape& s, std::vector<uint8_t>& b) {
         s.bit_count = 32;
         b = BuildAvi(s);
     }},
    {"width_0", [](AviShape& s, std::vector<uint8_t>& b) {
         s.format = {0, 24};
         b = BuildAvi(s);
     }},
    {"height_0", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, Find(b, "strf") + 16, 0); }},
    {"height_int_min", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, Find(b, "strf") + 16, 0x80000000u); }},
    // 40000 x 20000 x 3 bytes: more than a sample's signed 32-bit length.
    {"frames_too_large", [](AviShape&, std::vector<uint8_t>& b) {
         SetU32(b, Find(b, "strf") + 12, 40000);
         SetU32(b, Find(b, "strf") + 16, 20000);
     }},
    {"no_video_stream", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data() + Find(b, "vids"), "txts", 4); }},
    {"strf_too_short", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, Find(b, "strf") + 4, 20); }},
    {"no_hdrl", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data() + Find(b, "hdrl"), "hdrx", 4); }},
    {"no_movi", [](AviShape&, std::vector<uint8_t>& b) { std::memcpy(b.data() + Find(b, "movi"), "movx", 4); }},
    {"movi_before_hdrl", [](AviShape&, std::vector<uint8_t>& b) {
         // The first list after the RIFF header becomes the movi list.
         std::memcpy(b.data() + Find(b, "hdrl"), "movi", 4);
     }},
    // A header list that names more bytes than the file has, and one that
    // names more than any real header needs: nothing that size is read.
    {"hdrl_past_the_end", [](AviShape&, std::vector<uint8_t>& b) { SetU32(b, Find(b, "hdrl") - 4, 0x7FFFFFF0u); }},
    {"hdrl_huge", [](AviShape&, std::vector<uint8_t>& b) {
         b.resize(0x200000, 0);
         SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
         SetU32(b, Find(b, "hdrl") - 4, 0x180000);
     }},
};

class RefusedFileTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFileTest, SaysWhy)
{
    AviShape shape;
    std::vector<uint8_t> bytes = BuildAvi(shape);
    GetParam().damage(shape, bytes);
    MemoryBytes file(std::move(bytes));
    AviVideo video;
    std::string reason;
    EXPECT_FALSE(ReadAviVideo(file, &video, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(0, file.ReadsPastEnd());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest, ::testing::ValuesIn(kRefused), CaseName());

// The video stream after 100 others would need a three-digit chunk id.
TEST(AviReader, RefusesAVideoStreamPastNumber99)
{
    AviShape shape;
    shape.audio_streams = 100;
    MemoryBytes file(BuildAvi(shape));
    AviVideo video;
    std::string reason;
    EXPECT_FALSE(ReadAviVideo(file, &video, &reason));
    EXPECT_NE(std::string::npos, reason.find("two digits")) << reason;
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
            if (ReadAviVideo(file, &video, &reason)) {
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

/*
 * The tool's AVI writer (tools/orvane/outputs/avi_writer.h) on its own: files of one
 * RIFF and of many (OpenDML, with the writer's limits made small) hold every
 * frame as written, with headers that say so; older readers find the first
 * RIFF's frames through idx1, OpenDML readers every frame through the super
 * index and the standard indexes, which this test follows on its own; the
 * RIFFs tile the file exactly. A frame of the wrong length and a write after
 * Finish are refused; a flush that fails while frames are written is kept
 * for the writer to report. The files of the "ffmpeg_pair" case are left for
 * opendml_check.sh, which has ffmpeg read them.
 */
#include "avi_file.h"
#include "case_name.h"
#include "frames.h"
#include "test_paths.h"

#include "tools/orvane/filters/avi_reader.h"
#include "tools/orvane/filters/avi_source.h"
#include "tools/orvane/outputs/avi_writer.h"
#include "tools/orvane/outputs/early_flush.h"
#include "tools/host/tool_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace orvane_test {
namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

BITMAPINFOHEADER Format(const FrameFormat& format)
{
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = format.width;
    header.biHeight = format.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = ImageSize(format);
    return header;
}

// A new file for the writer, as OUTPUT's temporary file is: open for reading and writing.
class NewFile {
public:
    explicit NewFile(const std::string& path)
        : m_handle(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        EXPECT_NE(INVALID_HANDLE_VALUE, m_handle) << "cannot create " << path;
    }
    ~NewFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    HANDLE Handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::vector<uint8_t>& bytes, uint64_t at)
{
    if (at + 4 > bytes.size()) return 0;
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint64_t U64(const std::vector<uint8_t>& bytes, uint64_t at) { return U32(bytes, at) | uint64_t{U32(bytes, at + 4)} << 32; }

// The offset of the first `code` after `from`, or the file's size.
uint64_t Find(const std::vector<uint8_t>& bytes, const char* code, uint64_t from = 0)
{
    for (uint64_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, code, 4) == 0) return i;
    return bytes.size();
}

// Follows the OpenDML indexes: the super index in strl, each standard index
// it names, each chunk those name. The frames found, in order, and the RIFFs
// they come from; fails naming the first entry that points wrong.
::testing::AssertionResult FollowIndexes(const std::vector<uint8_t>& file, std::vector<std::vector<uint8_t>>* frames)
{
    const uint64_t indx = Find(file, "indx");
    if (indx == file.size()) return ::testing::AssertionFailure() << "no indx";
    if (file[indx + 8] != 4 || file[indx + 11] != 0) return ::testing::AssertionFailure() << "indx is no super index";
    const uint32_t entries = U32(file, indx + 12);
    if (U32(file, indx + 16) != FourCC("00db")) return ::testing::AssertionFailure() << "indx names another stream";
    for (uint32_t e = 0; e < entries; ++e) {
        const uint64_t entry = indx + 8 + 24 + 16 * uint64_t{e};
        const uint64_t ix = U64(file, entry);
        const uint32_t ix_size = U32(file, entry + 8), duration = U32(file, entry + 12);
        if (U32(file, ix) != FourCC("ix00") || U32(file, ix + 4) + 8 != ix_size)
            return ::testing::AssertionFailure() << "super index entry " << e << " points to no standard index";
        const uint32_t in_use = U32(file, ix + 12);
        const uint64_t base = U64(file, ix + 20);
        if (in_use != duration) return ::testing::AssertionFailure() << "standard index " << e << ": " << in_use
                                                                     << " entries for a duration of " << duration;
        for (uint32_t k = 0; k < in_use; ++k) {
            const uint64_t data = base + U32(file, ix + 32 + 8 * uint64_t{k});
            const uint32_t size = U32(file, ix + 32 + 8 * uint64_t{k} + 4);
            if (size & 0x80000000u) return ::testing::AssertionFailure() << "frame marked as no key frame";
            if (U32(file, data - 8) != FourCC("00db") || U32(file, data - 4) != size || data + size > file.size())
                return ::testing::AssertionFailure() << "standard index " << e << " entry " << k << " points wrong";
            frames->emplace_back(file.begin() + static_cast<long>(data), file.begin() + static_cast<long>(data + size));
        }
    }
    return ::testing::AssertionSuccess();
}

// The file is RIFF 'AVI ' then RIFF 'AVIX's, end to end; how many.
::testing::AssertionResult RiffsTile(const std::vector<uint8_t>& file, uint32_t* riffs)
{
    *riffs = 0;
    for (uint64_t at = 0; at < file.size(); ++*riffs) {
        const uint32_t type = U32(file, at + 8);
        if (U32(file, at) != FourCC("RIFF") || type != (at == 0 ? FourCC("AVI ") : FourCC("AVIX")))
            return ::testing::AssertionFailure() << "no RIFF at " << at;
        at += 8 + uint64_t{U32(file, at + 4)};
        if (at > file.size()) return ::testing::AssertionFailure() << "RIFF " << *riffs << " runs past the end";
    }
    return ::testing::AssertionSuccess();
}

struct WriterCase {
    const char* name;
    FrameFormat format;
    uint32_t frames;
    FrameRate rate;
    AviLimits limits;
    uint32_t riffs;  // the RIFFs the file gets
    bool to_disk;    // flushed as it is written and at the end, as a file that replaces another is
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

// Frames of 2304 bytes (32 x 24) in RIFFs of 10,000 bytes: the first, after
// the headers' room, holds one; every other holds four with its index.
const WriterCase kCases[] = {
    {"one_riff", {33, -7}, 10, {25, 1}, {}, 1, false},
    {"riffs_by_bytes", {32, 24}, 10, {25, 1}, {10000, 1u << 16}, 4, true},
    {"riffs_by_frames_ntsc", {32, -24}, 7, {30000, 1001}, {uint64_t{1} << 30, 2}, 4, false},
    {"ffmpeg_pair", {32, 24}, 20, {25, 1}, {10000, 1u << 16}, 6, true},
};

class AviWriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(AviWriterTest, EveryReaderFindsEveryFrame)
{
    const WriterCase& c = GetParam();
    const std::string path = ScratchDir(std::string("tools_avi_writer_") + c.name) + "out.avi";
    {
        NewFile out(path);
        AviWriter writer(out.Handle(), L"OUTPUT", Format(c.format), c.rate, c.to_disk, c.limits);
        for (uint32_t n = 0; n < c.frames; ++n) {
            const std::vector<uint8_t> frame = MakeFrame(c.format, n);
            ASSERT_EQ(S_OK, writer.WriteFrame(frame.data(), static_cast<LONG>(frame.size()))) << c.name << " frame " << n;
        }
        EXPECT_EQ(static_cast<LONG>(c.frames), writer.FramesWritten());
        writer.Finish();
    }
    const std::vector<uint8_t> file = ReadFile(path);
    uint32_t riffs = 0;
    ASSERT_TRUE(RiffsTile(file, &riffs)) << c.name;
    EXPECT_EQ(c.riffs, riffs) << c.name;

    // An AVI 1.0 reader: the first RIFF, its headers and idx1.
    AviFile first;
    ASSERT_TRUE(ReadAvi(path, &first)) << c.name;
    const uint32_t in_first = static_cast<uint32_t>(first.frames.size());
    EXPECT_EQ(in_first, first.main.dwTotalFrames) << c.name;
    EXPECT_EQ(in_first, first.index_entries) << c.name;
    EXPECT_EQ(in_first, first.index_key_frames) << c.name;
    EXPECT_EQ(c.frames, first.stream.dwLength) << c.name;
    EXPECT_EQ(c.rate.rate, first.stream.dwRate) << c.name;
    EXPECT_EQ(c.rate.scale, first.stream.dwScale) << c.name;
    EXPECT_EQ(c.format.width, first.bitmap.biWidth) << c.name;
    EXPECT_EQ(c.format.height, first.bitmap.biHeight) << c.name;
    EXPECT_EQ(24, first.bitmap.biBitCount) << c.name;
    EXPECT_EQ(ImageSize(c.format), first.bitmap.biSizeImage) << c.name;
    for (uint32_t n = 0; n < in_first; ++n) EXPECT_TRUE(IsPatternFrame(c.format, n, first.frames[n])) << c.name;

    // OpenDML: the super index and the standard indexes.
    std::vector<std::vector<uint8_t>> indexed;
    ASSERT_TRUE(FollowIndexes(file, &indexed)) << c.name;
    ASSERT_EQ(c.frames, indexed.size()) << c.name;
    for (uint32_t n = 0; n < c.frames; ++n) EXPECT_TRUE(IsPatternFrame(c.format, n, indexed[n])) << c.name;

    // The tool's own reader walks the movi lists of every RIFF.
    FileBytes bytes;
    ASSERT_TRUE(bytes.Open(Wide(path)));
    AviVideo video;
    std::string reason;
    ASSERT_EQ(AviVerdict::Read, ReadAviVideo(bytes, &video, &reason)) << reason;
    EXPECT_EQ(uint64_t{c.frames}, video.frame_count) << c.name;
    AviFrameWalker walker(bytes, video);
    AviFrame frame;
    uint32_t walked = 0;
    for (; walker.Next(&frame); ++walked) {
        std::vector<uint8_t> data(frame.size);
        ASSERT_TRUE(bytes.ReadAt(frame.offset, data.data(), frame.size));
        EXPECT_TRUE(IsPatternFrame(c.format, walked, data)) << c.name;
    }
    EXPECT_EQ(c.frames, walked) << c.name;
    EXPECT_FALSE(walker.Truncated()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Files, AviWriterTest, ::testing::ValuesIn(kCases), CaseName());

// The ffmpeg check's reference: the same frames as "ffmpeg_pair", in one RIFF.
TEST(AviWriter, WritesTheReferenceForTheFfmpegCheck)
{
    const std::string path = ScratchDir("tools_avi_writer_ffmpeg_reference") + "out.avi";
    {
        NewFile out(path);
        AviWriter writer(out.Handle(), L"OUTPUT", Format({32, 24}), {25, 1}, false);
        for (uint32_t n = 0; n < 20; ++n) {
            const std::vector<uint8_t> frame = MakeFrame({32, 24}, n);
            ASSERT_EQ(S_OK, writer.WriteFrame(frame.data(), static_cast<LONG>(frame.size())));
        }
        writer.Finish();
    }
    uint32_t riffs = 0;
    ASSERT_TRUE(RiffsTile(ReadFile(path), &riffs));
    EXPECT_EQ(1u, riffs);
}

TEST(AviWriter, RefusesAFrameOfAnotherLengthAndKeepsTheFileWhole)
{
    const std::string path = ScratchDir("tools_avi_writer_wrong_length") + "out.avi";
    const FrameFormat format{16, 16};
    {
        NewFile out(path);
        AviWriter writer(out.Handle(), L"OUTPUT", Format(format), {25, 1}, false);
        const std::vector<uint8_t> frame = MakeFrame(format, 0);
        ASSERT_EQ(S_OK, writer.WriteFrame(frame.data(), static_cast<LONG>(frame.size())));
        EXPECT_EQ(E_INVALIDARG, writer.WriteFrame(frame.data(), static_cast<LONG>(frame.size()) - 1));
        EXPECT_EQ(E_INVALIDARG, writer.WriteFrame(frame.data(), static_cast<LONG>(frame.size()) + 4));
        EXPECT_EQ(1, writer.FramesWritten());
        writer.Finish();
        // Nothing more goes into a finished file.
        EXPECT_TRUE(FAILED(writer.WriteFrame(frame.data(), static_cast<LONG>(frame.size()))));
    }
    AviFile file;
    ASSERT_TRUE(ReadAvi(path, &file));
    ASSERT_EQ(1u, file.frames.size());
    EXPECT_TRUE(IsPatternFrame(format, 0, file.frames[0]));
}

// A flush the system refuses (here on a handle open for reading only, as a
// write that fails on its way to a network share would) is kept.
TEST(EarlyFlush, KeepsAFailedFlush)
{
    const std::string path = ScratchDir("tools_early_flush") + "file.bin";
    std::ofstream(path) << "bytes";
    HANDLE read_only = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, read_only);
    {
        EarlyFlush flush(read_only, 4);
        EXPECT_EQ(S_OK, flush.Failure());
        flush.Written(3);
        flush.Written(5);  // a stretch of 4: the flush starts
        const ULONGLONG give_up = GetTickCount64() + 30000;  // a guard, far above any real flush
        while (flush.Failure() == S_OK && GetTickCount64() < give_up) Sleep(1);
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), flush.Failure());
        flush.Stop();
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), flush.Failure());
    }
    CloseHandle(read_only);
}

}  // namespace
}  // namespace orvane_test

/*
 * The AVI reader checked against the platform's own AVI writer: a clip
 * written through the Video for Windows AVIFile API reads back with its
 * geometry, rate and frame bytes (the command-line tool writes its output so).
 */
#include "case_name.h"
#include "avi_file.h"
#include "frames.h"
#include "hresult_checks.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <vfw.h>

#include <ostream>

namespace orvane_test {
namespace {

// Writes pattern frames to an AVI file through the AVIFile API, then reads the file back and
// compares header fields, index counts and frame bytes. Each row of kApiClips drives one run, and
// the fixture keeps the AVIFile library initialised around it. The writer must release the file
// before the reader opens it.
struct ApiCase {
    const char* name;
    FrameFormat format;
    uint32_t frames;
    uint32_t rate;
    uint32_t scale;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const ApiCase& c, std::ostream* out)
{
    *out << c.name;
}

// Frames per second are rate / scale: 30000 / 1001 is about 29.97. A 321-pixel row of 24-bit
// pixels is 963 bytes, padded to 964 in a DIB; a negative height means the top row comes first.
const ApiCase kApiClips[] = {
    {"padded_321x240", {321, 240}, 5, 30000, 1001},
    {"top_down_320x240", {320, -240}, 3, 25, 1},
};

// Writes PatternClip's frames through AVIFileOpenW / AVIStreamWrite.
::testing::AssertionResult WriteThroughAviFile(const std::wstring& path, const ApiCase& c)
{
    PAVIFILE file = nullptr;
    HRESULT hr = AVIFileOpenW(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "AVIFileOpenW " << std::hex << hr;

    AVISTREAMINFOW info = {};
    info.fccType = streamtypeVIDEO;
    info.dwScale = c.scale;
    info.dwRate = c.rate;
    info.dwSuggestedBufferSize = ImageSize(c.format);
    // The height is signed, so the rectangle takes the row count instead.
    SetRect(&info.rcFrame, 0, 0, c.format.width, static_cast<int>(RowCount(c.format)));
    PAVISTREAM stream = nullptr;
    hr = AVIFileCreateStreamW(file, &stream, &info);
    if (SUCCEEDED(hr)) {
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = c.format.width;
        header.biHeight = c.format.height;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        header.biSizeImage = ImageSize(c.format);
        // The format has to be set before the first write; if that fails, the loop condition keeps
        // any frame from being written.
        hr = AVIStreamSetFormat(stream, 0, &header, sizeof header);
        for (uint32_t i = 0; SUCCEEDED(hr) && i < c.frames; ++i) {
            std::vector<uint8_t> frame = MakeFrame(c.format, i);
            hr = AVIStreamWrite(stream, static_cast<LONG>(i), 1, frame.data(), static_cast<LONG>(frame.size()),
                                AVIIF_KEYFRAME, nullptr, nullptr);
        }
        AVIStreamRelease(stream);
    }
    // Reached on success and failure alike once the file is open: hr carries the first error past
    // both releases to the check below.
    AVIFileRelease(file);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "writing the stream " << std::hex << hr;
    return ::testing::AssertionSuccess();
}

class AviFileApiTest : public ::testing::TestWithParam<ApiCase> {
protected:
    void SetUp() override { AVIFileInit(); }
    void TearDown() override { AVIFileExit(); }
};

TEST_P(AviFileApiTest, ReaderReadsWhatAviFileWrote)
{
    const ApiCase& c = GetParam();
    const std::string path = ScratchDir(std::string("avifile_") + c.name) + "clip.avi";
    ASSERT_TRUE(WriteThroughAviFile(std::wstring(path.begin(), path.end()), c));

    AviFile file;
    ASSERT_TRUE(ReadAvi(path, &file));
    EXPECT_EQ(FourCC("vids"), file.stream.fccType);
    EXPECT_EQ(c.rate, file.stream.dwRate);
    EXPECT_EQ(c.scale, file.stream.dwScale);
    EXPECT_EQ(c.frames, file.stream.dwLength);
    EXPECT_EQ(c.format.width, file.bitmap.biWidth);
    EXPECT_EQ(c.format.height, file.bitmap.biHeight);
    EXPECT_EQ(24, file.bitmap.biBitCount);
    EXPECT_EQ(c.frames, file.index_entries);
    EXPECT_EQ(c.frames, file.index_key_frames);
    // Stops the test on a mismatch, so the loop below cannot index past the frames read.
    ASSERT_EQ(c.frames, file.frames.size());
    for (uint32_t i = 0; i < c.frames; ++i) EXPECT_TRUE(IsPatternFrame(c.format, i, file.frames[i]));
}

INSTANTIATE_TEST_SUITE_P(Clips, AviFileApiTest, ::testing::ValuesIn(kApiClips),
                         orvane_test::CaseName());

}  // namespace
}  // namespace orvane_test

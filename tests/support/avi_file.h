/*
 * Uncompressed RGB24 AVI files for tests: a writer that makes a clip from
 * frames given by the caller, and a reader that hands back the header fields
 * and the frame bytes of such files (ours, or written through the AVIFile API).
 * Plain C++ file I/O, little-endian on any host: native tests make the same
 * files as Windows tests.
 *
 * The file written: RIFF 'AVI ' { LIST 'hdrl' { 'avih', LIST 'strl' { 'strh'
 * ('vids'), 'strf' (BITMAPINFOHEADER, 24 bits, BI_RGB) } }, LIST 'movi' {
 * one '00db' chunk per frame, padding bytes of each row included }, 'idx1'
 * (every frame a key frame) }.
 *
 *   ASSERT_TRUE(WriteAvi(path, PatternClip({321, 240}, 10)));   // 30 fps
 *   AviFile file;
 *   ASSERT_TRUE(ReadAvi(path, &file));
 *   EXPECT_TRUE(IsPatternFrame({321, 240}, 3, file.frames[3]));
 */
#ifndef ORVANE_TESTS_SUPPORT_AVI_FILE_H
#define ORVANE_TESTS_SUPPORT_AVI_FILE_H

#include "frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvane_test {

// A four-character code as it reads in the file: FourCC("DIB ").
constexpr uint32_t FourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// What WriteAvi writes. Frames per second = rate / scale.
struct AviClip {
    FrameFormat format;                         // biWidth, biHeight (sign gives the row order)
    uint32_t rate = 30;                         // strh dwRate, not 0
    uint32_t scale = 1;                         // strh dwScale, not 0
    uint32_t handler = FourCC("DIB ");          // strh fccHandler ('DIB ' or 0 for uncompressed)
    std::vector<std::vector<uint8_t>> frames;   // one '00db' chunk each, normally ImageSize(format) bytes
};

// A clip of frames 0 .. frame_count - 1 of the known-pixel pattern (MakeFrame).
AviClip PatternClip(const FrameFormat& format, uint32_t frame_count, uint32_t rate = 30, uint32_t scale = 1);

// Writes the clip to path, replacing any file there. Fails (with the reason)
// for a negative width, a rate or scale of 0, or a file that cannot be written.
::testing::AssertionResult WriteAvi(const std::string& path, const AviClip& clip);

// avih, field for field.
struct AviMainHeader {
    uint32_t dwMicroSecPerFrame = 0;
    uint32_t dwMaxBytesPerSec = 0;
    uint32_t dwPaddingGranularity = 0;
    uint32_t dwFlags = 0;
    uint32_t dwTotalFrames = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwStreams = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
};

// strh, field for field (rcFrame: left, top, right, bottom).
struct AviStreamHeader {
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t dwFlags = 0;
    uint16_t wPriority = 0;
    uint16_t wLanguage = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwScale = 0;
    uint32_t dwRate = 0;
    uint32_t dwStart = 0;
    uint32_t dwLength = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwQuality = 0;
    uint32_t dwSampleSize = 0;
    int16_t rcFrame[4] = {0, 0, 0, 0};
};

// strf of a video stream: the BITMAPINFOHEADER.
struct AviBitmapHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// Flags the writer sets.
constexpr uint32_t kAviHasIndex = 0x10;   // avih AVIF_HASINDEX
constexpr uint32_t kAviKeyFrame = 0x10;   // idx1 AVIIF_KEYFRAME

// What ReadAvi found: the first video stream ('vids') of the file.
struct AviFile {
    AviMainHeader main;
    AviStreamHeader stream;
    AviBitmapHeader bitmap;
    std::vector<std::vector<uint8_t>> frames;   // its 'NNdb' / 'NNdc' chunks in file order, also inside LIST 'rec '
    uint32_t index_entries = 0;                 // idx1 entries of that stream (0 without idx1)
    uint32_t index_key_frames = 0;              // of which flagged AVIIF_KEYFRAME
};

// Reads path into file. Fails (with the reason) for anything that is not a
// well-formed RIFF 'AVI ' with a video stream, such as a chunk that runs past
// its parent or a strf shorter than a BITMAPINFOHEADER.
::testing::AssertionResult ReadAvi(const std::string& path, AviFile* file);

}  // namespace orvane_test

#endif

/*
 * Uncompressed RGB24 AVI files read back for tests: the header fields and
 * the frame bytes of such files (the tests' own, avi_shape.h, or written
 * through the AVIFile API or by the tool). Plain C++ file I/O, little-endian
 * on any host.
 *
 *   ASSERT_TRUE(WriteAvi(path, PatternClip({321, 240}, 10)));   // 30 fps
 *   AviFile file;
 *   ASSERT_TRUE(ReadAvi(path, &file));
 *   EXPECT_TRUE(IsPatternFrame({321, 240}, 3, file.frames[3]));
 */
#ifndef ORVANE_TESTS_SUPPORT_AVI_FILE_H
#define ORVANE_TESTS_SUPPORT_AVI_FILE_H

#include "avi_shape.h"
#include "frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvane_test {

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

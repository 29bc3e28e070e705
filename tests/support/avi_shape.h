/*
 * The tests' one writer of AVI files: uncompressed RGB24 clips of the
 * known-pixel pattern (frames.h), built in memory in the shapes real writers
 * leave, for the platform's splitter, the tool's reader and source, and
 * ffmpeg. By default the shape of a plain AVI 1.0 writer:
 *
 *   RIFF 'AVI ' { LIST 'hdrl' { 'avih', LIST 'strl' { 'strh' ('vids'),
 *   'strf' (BITMAPINFOHEADER, 24 bits, BI_RGB) } }, LIST 'movi' { one '00db'
 *   chunk per frame, padding bytes of each row included }, 'idx1' (every
 *   frame a key frame) }
 *
 * and on request '00dc' chunks, LIST 'rec ' groups, audio streams before the
 * video, JUNK between chunks, OpenDML RIFFs ('AVI ' then 'AVIX'), the sizes
 * an unfinished writer leaves, a file cut short, or a chunk that is no whole
 * frame. Portable: native and Windows tests build the same bytes.
 *
 *   ASSERT_TRUE(WriteAvi(path, PatternClip({321, 240}, 10)));   // 30 fps
 *   AviShape shape;
 *   shape.format = {321, -240};
 *   shape.frames_per_riff = 3;
 *   std::vector<uint8_t> file = BuildAvi(shape);   // 3 RIFFs for 8 frames
 */
#ifndef ORVANE_TESTS_SUPPORT_AVI_SHAPE_H
#define ORVANE_TESTS_SUPPORT_AVI_SHAPE_H

#include "frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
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

// Flags the writer sets.
constexpr uint32_t kAviHasIndex = 0x10;   // avih AVIF_HASINDEX
constexpr uint32_t kAviKeyFrame = 0x10;   // idx1 AVIIF_KEYFRAME

// Frames per second = rate / scale.
struct AviShape {
    FrameFormat format{32, 24};        // biWidth, biHeight (sign gives the row order)
    uint32_t frames = 8;
    uint32_t rate = 30;                // strh dwRate and dwScale (0 and 0: the file does not say)
    uint32_t scale = 1;
    uint32_t micro_seconds_per_frame = 0;  // avih, the readers' fallback for the rate; 0: rate / scale's
    uint32_t handler = FourCC("DIB "); // strh fccHandler ('DIB ' or 0 for uncompressed)
    uint16_t bit_count = 24;           // strf biBitCount
    uint32_t compression = 0;          // strf biCompression (BI_RGB)
    const char* kind = "db";           // "db" or "dc"
    unsigned audio_streams = 0;        // audio streams before the video (its number), a '00wb' chunk per frame
    uint32_t frames_per_rec = 0;       // > 0: frames in LIST 'rec ' groups of this many
    bool junk = false;                 // JUNK chunks after the headers and between frames
    uint32_t frames_per_riff = 0;      // > 0: OpenDML, this many frames per RIFF, with dmlh
    bool unfinished = false;           // the last RIFF's and its movi's sizes left at 0
    uint32_t odd_frame = ~0u;          // this frame's chunk is no whole frame:
    int32_t odd_frame_bytes = 4;       //   it has this many bytes more (or fewer) than one
    size_t cut_bytes = 0;              // > 0: the file ends this many bytes early
};

// The file's bytes.
std::vector<uint8_t> BuildAvi(const AviShape& shape);

// A plain clip of frames 0 .. frame_count - 1 of the known-pixel pattern.
AviShape PatternClip(const FrameFormat& format, uint32_t frame_count, uint32_t rate = 30, uint32_t scale = 1);

// Writes the clip to path, replacing any file there. Fails (with the reason)
// for a negative width, a rate or scale of 0, or a file that cannot be written.
::testing::AssertionResult WriteAvi(const std::string& path, const AviShape& clip);

// A shape every reader of uncompressed 24-bit AVI files must read, with what
// it finds there: frames 0 .. frames_read - 1 whole, and whether the file
// ends inside a chunk (`cut`).
struct NamedShape {
    const char* name;
    AviShape shape;
    uint32_t frames_read;
    bool cut;
};
void PrintTo(const NamedShape& shape, std::ostream* out);

// Bottom-up, top-down with padded rows, '00dc' chunks, LIST 'rec ' groups,
// video after an audio stream, JUNK between chunks, an unfinished file, three
// OpenDML RIFFs, an unfinished last RIFF, a file cut inside its last frame, the rate only in
// avih, and an NTSC rate.
const std::vector<NamedShape>& ReadableShapes();

// The bytes of frame n as the file holds it (MakeFrame, resized for the odd one).
std::vector<uint8_t> ShapeFrame(const AviShape& shape, uint32_t n);

// Writes bytes to path, replacing any file there.
::testing::AssertionResult WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace orvane_test

#endif

/*
 * AVI files of the shapes real writers leave, built in memory for tests of
 * AVI readers: the frames of the known-pixel pattern (frames.h) in '00db' or
 * '00dc' chunks, grouped in LIST 'rec ' or not, after audio streams or
 * not, with JUNK between chunks, split into OpenDML RIFFs ('AVI ' then
 * 'AVIX'), with the sizes an unfinished writer leaves, cut short, or with a
 * chunk that is no whole frame. Portable: native and Windows tests build the
 * same bytes.
 *
 *   AviShape shape;
 *   shape.format = {321, -240};
 *   shape.frames_per_riff = 3;
 *   std::vector<uint8_t> file = BuildAvi(shape);   // 3 RIFFs for 8 frames
 */
#ifndef ORVANE_TESTS_SUPPORT_AVI_SHAPE_H
#define ORVANE_TESTS_SUPPORT_AVI_SHAPE_H

#include "frames.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace orvane_test {

struct AviShape {
    FrameFormat format{32, 24};
    uint32_t frames = 8;
    uint32_t rate = 30;                // strh dwRate and dwScale (0 and 0: the file does not say)
    uint32_t scale = 1;
    uint32_t micro_seconds_per_frame = 33333;  // avih, the readers' fallback for the rate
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

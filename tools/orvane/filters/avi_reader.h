/*
 * Reading AVI files for the tool: the headers of any AVI file (ReadAviVideo
 * says whether the tool's own source reads it, the platform should, or no
 * reader could, and what its video stream is), then the frames of an
 * uncompressed 24-bit RGB one in file order (AviFrameWalker walks the movi
 * lists of the first RIFF and of every OpenDML 'AVIX' RIFF after it, into
 * LIST 'rec ' groups, skipping every other chunk). No index is needed.
 *
 * Portable, over a ByteSource, so it is tested natively, under the
 * sanitizers and by its fuzz target. Sizes in the file are never trusted:
 * offsets are 64-bit, so no size wraps one; every chunk is kept inside its
 * parent and the file, and nothing is allocated from a size it names beyond
 * a fixed limit. A RIFF or movi size of 0 or past the end (a file whose
 * writer never finished) is read up to the end of the file.
 *
 *   AviVideo video;
 *   std::string reason;
 *   if (ReadAviVideo(source, &video, &reason) == AviVerdict::Read) {
 *       AviFrameWalker frames(source, video);
 *       AviFrame frame;
 *       while (frames.Next(&frame)) source.ReadAt(frame.offset, buffer, frame.size);
 *   }
 */
#ifndef ORVANE_TOOLS_ORVANE_FILTERS_AVI_READER_H
#define ORVANE_TOOLS_ORVANE_FILTERS_AVI_READER_H

#include <cstdint>
#include <string>

// Where the reader's bytes come from: a file, or memory in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes in the source.
    virtual uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `offset`; false when they cannot all be read.
    virtual bool ReadAt(uint64_t offset, void* bytes, uint32_t size) = 0;
};

// The video stream of an uncompressed 24-bit RGB AVI file.
struct AviVideo {
    int32_t width = 0;            // biWidth, > 0
    int32_t height = 0;           // biHeight: > 0 bottom-up, < 0 top-down
    int32_t x_pels_per_meter = 0; // biXPelsPerMeter, biYPelsPerMeter: kept as the file has them
    int32_t y_pels_per_meter = 0;
    uint32_t frame_bytes = 0;     // one frame: rows padded to 4 bytes, at most 2^31 - 1
    uint32_t rate = 0;            // frames per second = rate / scale; both 0 when the file does not say
    uint32_t scale = 0;
    uint64_t frame_count = 0;     // as announced (OpenDML's total, else the stream's length); 0 when unknown
    unsigned stream = 0;          // the stream's number: its chunks are "NNdb" or "NNdc"
    bool has_audio = false;       // the file has a sound stream too (which the tool's source leaves out)
    uint64_t movi_offset = 0;     // the first RIFF's movi list: its first chunk and its end
    uint64_t movi_end = 0;
    uint64_t riff_end = 0;        // end of the first RIFF, where an 'AVIX' RIFF may follow
};

// What the headers of a file make of it.
enum class AviVerdict {
    Read,         // uncompressed 24-bit RGB (BI_RGB) with a movi list: *video describes it
    ForPlatform,  // no AVI file, or one of another kind that looks playable: the platform reads it
    Impossible,   // an AVI file whose headers no reader can make video of: refuse it at once
};

// The first video stream of a RIFF 'AVI ' file. For ForPlatform and
// Impossible, *reason says why ("its frames are 0 pixels wide"). Impossible:
// headers cut short or out of order, no video stream or no bitmap format for
// it, a width of 0 or less, a height of 0, frames too large for a sample
// once they are RGB24 (past 2^31 - 1 bytes), an uncompressed depth no
// bitmap has, no movi list.
AviVerdict ReadAviVideo(ByteSource& source, AviVideo* video, std::string* reason);

// A frame chunk's data: where it is and how many bytes it has (which need
// not be one frame: the caller checks).
struct AviFrame {
    uint64_t offset = 0;
    uint32_t size = 0;
};

class AviFrameWalker {
public:
    AviFrameWalker(ByteSource& source, const AviVideo& video);

    // The next frame chunk of the stream; false at the end of the file's
    // frames, and from then on. A chunk that runs past the end of its list
    // or of the file ends the walk (the frames before it are whole), as does
    // a read that fails; Truncated() then says so.
    bool Next(AviFrame* frame);
    bool Truncated() const { return m_truncated; }

private:
    // The next frame chunk from where the walk stands; false at its end.
    bool Walk(AviFrame* frame);
    // Moves to the movi list of the next 'AVIX' RIFF; false when there is none.
    bool NextRiff();

    ByteSource& m_source;
    const uint32_t m_db;
    const uint32_t m_dc;
    uint64_t m_position;
    uint64_t m_llMoviEnd;
    uint64_t m_llRecEnd = 0;  // end of the LIST 'rec ' being walked, 0 outside one
    uint64_t m_llRiffEnd;
    bool m_truncated = false;
    bool m_ended = false;
};

#endif

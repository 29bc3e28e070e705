/*
 * The reader of uncompressed AVI files, see avi_reader.h.
 */
#include "tools/orvane/filters/avi_reader.h"

#include "tools/orvane/filters/avi_layout.h"

#include <vector>

namespace {

using namespace avi;

// hdrl holds a few headers and an OpenDML super index per stream (16 bytes
// an entry); a larger one is no file for us.
constexpr uint64_t kMaxHeaderBytes = 1u << 20;
// The largest frame a sample carries: its length is a signed 32-bit count.
constexpr uint64_t kMaxFrameBytes = 0x7FFFFFFF;
constexpr uint32_t kBitfields = 3;  // biCompression BI_BITFIELDS: uncompressed too

// Where the chunk after the one at `at` of `size` bytes starts: past its
// header, its data and the pad byte of an odd size. In 64 bits, so no size
// can wrap it back (a size of 0xFFFFFFF7 would bring a 32-bit sum to 0).
uint64_t NextChunk(uint64_t at, uint32_t size) { return at + kChunkHeaderSize + uint64_t{size} + (size & 1); }

// The end of a list that starts at `start` and names `size`: a size of 0 or
// one past `limit` (a writer that never finished) means "up to the limit".
uint64_t ListEnd(uint64_t start, uint32_t size, uint64_t limit)
{
    const uint64_t end = start + kChunkHeaderSize + uint64_t{size};
    return size == 0 || end > limit ? limit : end;
}

// The chunks of a block in memory, each kept inside the block.
class ChunkCursor {
public:
    ChunkCursor(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    // The next chunk: its id, its payload; for a LIST its type and the payload after it.
    bool Next(uint32_t* id, const uint8_t** payload, uint32_t* size)
    {
        if (m_at > m_size || m_size - m_at < kChunkHeaderSize) return false;
        const uint8_t* header = m_bytes + m_at;
        const uint32_t length = ReadU32(header + 4);
        if (length > m_size - m_at - kChunkHeaderSize) return false;
        *id = ReadU32(header);
        *payload = header + kChunkHeaderSize;
        *size = length;
        m_at = static_cast<size_t>(NextChunk(m_at, length));
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

bool IsList(uint32_t id, const uint8_t* payload, uint32_t size, uint32_t type)
{
    return id == kList && size >= 4 && ReadU32(payload) == type;
}

struct StreamHeaders {
    uint32_t type = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t length = 0;
    const uint8_t* format = nullptr;
    uint32_t format_size = 0;
};

StreamHeaders ReadStreamList(const uint8_t* payload, uint32_t size)
{
    StreamHeaders stream;
    ChunkCursor chunks(payload + 4, size - 4);
    uint32_t id, length;
    const uint8_t* body;
    while (chunks.Next(&id, &body, &length)) {
        // strh up to dwSampleSize (48 bytes); rcFrame after it is optional.
        if (id == kStrh && length >= 48) {
            stream.type = ReadU32(body);
            stream.scale = ReadU32(body + 20);
            stream.rate = ReadU32(body + 24);
            stream.length = ReadU32(body + 32);
        } else if (id == kStrf) {
            stream.format = body;
            stream.format_size = length;
        }
    }
    return stream;
}

AviVerdict Verdict(AviVerdict verdict, std::string* reason, const std::string& text)
{
    if (reason) *reason = text;
    return verdict;
}

AviVerdict Impossible(std::string* reason, const std::string& text)
{
    return Verdict(AviVerdict::Impossible, reason, text);
}

AviVerdict ForPlatform(std::string* reason, const std::string& text)
{
    return Verdict(AviVerdict::ForPlatform, reason, text);
}

// Whether an uncompressed bitmap can have this depth.
bool IsBitmapDepth(uint16_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The hdrl list's contents: the video stream's description into *video.
// Read when the stream is ours, ForPlatform or Impossible otherwise.
AviVerdict ReadHeaderList(const std::vector<uint8_t>& hdrl, AviVideo* video, std::string* reason)
{
    uint32_t micro_seconds_per_frame = 0, total_frames = 0, odml_frames = 0;
    bool found = false;
    unsigned stream_number = 0;
    StreamHeaders stream;
    ChunkCursor chunks(hdrl.data(), hdrl.size());
    uint32_t id, size;
    const uint8_t* payload;
    while (chunks.Next(&id, &payload, &size)) {
        if (id == kAvih && size >= kMainHeaderSize) {
            micro_seconds_per_frame = ReadU32(payload);
            total_frames = ReadU32(payload + 16);
        } else if (IsList(id, payload, size, kStrl)) {
            StreamHeaders headers = ReadStreamList(payload, size);
            if (headers.type == kAuds) video->has_audio = true;
            if (!found && headers.type == kVids) {
                stream = headers;
                video->stream = stream_number;
                found = true;
            }
            ++stream_number;
        } else if (IsList(id, payload, size, kOdml)) {
            ChunkCursor odml(payload + 4, size - 4);
            uint32_t odml_id, odml_size;
            const uint8_t* odml_payload;
            while (odml.Next(&odml_id, &odml_payload, &odml_size))
                if (odml_id == kDmlh && odml_size >= 4) odml_frames = ReadU32(odml_payload);
        }
    }
    if (!found) return Impossible(reason, video->has_audio ? "it holds sound but no video stream" : "it has no video stream");
    if (!stream.format || stream.format_size < kBitmapHeaderSize)
        return Impossible(reason, "its video stream has no bitmap format");

    const uint8_t* bitmap = stream.format;
    const int32_t width = static_cast<int32_t>(ReadU32(bitmap + 4));
    const int32_t height = static_cast<int32_t>(ReadU32(bitmap + 8));
    const uint16_t bit_count = ReadU16(bitmap + 14);
    const uint32_t compression = ReadU32(bitmap + 16);
    if (width == 0) return Impossible(reason, "its frames are 0 pixels wide");
    if (width < 0) return Impossible(reason, "its frame width is negative (" + std::to_string(width) + ")");
    if (height == 0) return Impossible(reason, "its frames are 0 rows high");
    if (height == INT32_MIN) return Impossible(reason, "its frame height is out of range (" + std::to_string(height) + ")");
    const uint64_t rows = height < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(height))
                                     : static_cast<uint64_t>(height);
    // Whatever the stream holds, the filter gets it as RGB24 frames.
    const uint64_t frame_bytes = Rgb24Stride(static_cast<uint32_t>(width)) * rows;
    if (frame_bytes > kMaxFrameBytes)
        return Impossible(reason, "its frames of " + std::to_string(width) + " x " + std::to_string(rows) +
                                      " pixels take " + std::to_string(frame_bytes) +
                                      " bytes each as RGB24, more than a sample holds (2 GiB)");
    const bool uncompressed = compression == 0 || compression == kBitfields;
    if (uncompressed && !IsBitmapDepth(bit_count))
        return Impossible(reason, "its uncompressed frames have " + std::to_string(bit_count) + " bits a pixel");
    if (compression != 0 || bit_count != 24) return ForPlatform(reason, "not uncompressed 24-bit RGB");
    if (video->stream > 99) return ForPlatform(reason, "the video stream's number has more than two digits");

    video->width = width;
    video->height = height;
    video->x_pels_per_meter = static_cast<int32_t>(ReadU32(bitmap + 24));
    video->y_pels_per_meter = static_cast<int32_t>(ReadU32(bitmap + 28));
    video->frame_bytes = static_cast<uint32_t>(frame_bytes);
    if (stream.rate != 0 && stream.scale != 0) {
        video->rate = stream.rate;
        video->scale = stream.scale;
    } else if (micro_seconds_per_frame != 0) {
        video->rate = 1000000;
        video->scale = micro_seconds_per_frame;
    }
    video->frame_count = odml_frames ? odml_frames : stream.length ? stream.length : total_frames;
    return AviVerdict::Read;
}

}  // namespace

AviVerdict ReadAviVideo(ByteSource& source, AviVideo* video, std::string* reason)
{
    *video = AviVideo();
    const uint64_t file_size = source.Size();
    uint8_t header[kListHeaderSize];
    if (file_size < kListHeaderSize || !source.ReadAt(0, header, sizeof header) || ReadU32(header) != kRiff ||
        ReadU32(header + 8) != kAvi)
        return ForPlatform(reason, "not a RIFF 'AVI ' file");
    const uint64_t riff_end = ListEnd(0, ReadU32(header + 4), file_size);
    const std::string end = riff_end == file_size ? "the end of the file (byte " + std::to_string(file_size) + ")"
                                                  : "the end of its RIFF list (byte " + std::to_string(riff_end) + ")";

    // What the headers hold, read on to the movi list: Read until the
    // video stream says otherwise.
    AviVerdict verdict = AviVerdict::Read;
    std::string stream_reason;
    bool have_headers = false;
    for (uint64_t at = kListHeaderSize; at + kChunkHeaderSize <= riff_end;) {
        const uint32_t want = riff_end - at >= kListHeaderSize ? kListHeaderSize : kChunkHeaderSize;
        if (!source.ReadAt(at, header, want)) return ForPlatform(reason, "cannot read the file");
        const uint32_t id = ReadU32(header), size = ReadU32(header + 4);
        const bool list = id == kList && want == kListHeaderSize && size >= 4;
        // A movi list of size 0 is one its writer never finished.
        if (id == kList && want == kListHeaderSize && (list || size == 0) && ReadU32(header + 8) == kMovi) {
            if (!have_headers) return Impossible(reason, "it has no header list (hdrl) before its frames (movi)");
            if (verdict != AviVerdict::Read) return Verdict(verdict, reason, stream_reason);
            video->movi_offset = at + kListHeaderSize;
            video->movi_end = ListEnd(at, size, riff_end);
            video->riff_end = riff_end;
            return AviVerdict::Read;
        }
        if (at + kChunkHeaderSize + size > riff_end)
            return Impossible(reason, (have_headers ? "a chunk before its frames runs past " : "its headers run past ") + end);
        if (list && ReadU32(header + 8) == kHdrl && !have_headers) {
            if (size - 4 > kMaxHeaderBytes) return ForPlatform(reason, "headers too large");
            std::vector<uint8_t> hdrl(size - 4);
            if (!hdrl.empty() && !source.ReadAt(at + kListHeaderSize, hdrl.data(), size - 4))
                return ForPlatform(reason, "cannot read the headers");
            verdict = ReadHeaderList(hdrl, video, &stream_reason);
            if (verdict == AviVerdict::Impossible) return Impossible(reason, stream_reason);
            have_headers = true;
        }
        at = NextChunk(at, size);
    }
    if (!have_headers) return Impossible(reason, "it has no header list (hdrl)");
    return Impossible(reason, "it has no frames (no movi list)");
}

AviFrameWalker::AviFrameWalker(ByteSource& source, const AviVideo& video)
    : m_source(source),
      m_db(StreamChunkId(video.stream, "db")),
      m_dc(StreamChunkId(video.stream, "dc")),
      m_position(video.movi_offset),
      m_llMoviEnd(video.movi_end),
      m_llRiffEnd(video.riff_end)
{
}

bool AviFrameWalker::Next(AviFrame* frame)
{
    // Once ended, always ended: past a chunk that cannot be trusted, a later RIFF must not be believed.
    if (m_ended || Walk(frame)) return !m_ended;
    m_ended = true;
    return false;
}

bool AviFrameWalker::Walk(AviFrame* frame)
{
    for (;;) {
        if (m_llRecEnd && m_position + kChunkHeaderSize > m_llRecEnd) {
            m_position = m_llRecEnd + (m_llRecEnd & 1);
            m_llRecEnd = 0;
        }
        const uint64_t end = m_llRecEnd ? m_llRecEnd : m_llMoviEnd;
        if (m_position + kChunkHeaderSize > end) {
            if (!NextRiff()) return false;
            continue;
        }
        uint8_t header[kListHeaderSize];
        const uint32_t want = end - m_position >= kListHeaderSize ? kListHeaderSize : kChunkHeaderSize;
        if (!m_source.ReadAt(m_position, header, want)) {
            m_truncated = true;
            return false;
        }
        const uint32_t id = ReadU32(header), size = ReadU32(header + 4);
        const uint64_t chunk_end = m_position + kChunkHeaderSize + size;
        if (chunk_end > end) {
            m_truncated = true;
            return false;
        }
        if (id == kList && want == kListHeaderSize && size >= 4 && ReadU32(header + 8) == kRec && !m_llRecEnd) {
            m_llRecEnd = chunk_end;
            m_position += kListHeaderSize;
            continue;
        }
        const uint64_t next = NextChunk(m_position, size);
        if (id == m_db || id == m_dc) {
            frame->offset = m_position + kChunkHeaderSize;
            frame->size = size;
            m_position = next;
            return true;
        }
        m_position = next;
    }
}

bool AviFrameWalker::NextRiff()
{
    const uint64_t file_size = m_source.Size();
    uint8_t header[kListHeaderSize];
    for (uint64_t riff = m_llRiffEnd + (m_llRiffEnd & 1); riff + kListHeaderSize <= file_size;) {
        if (!m_source.ReadAt(riff, header, sizeof header) || ReadU32(header) != kRiff ||
            ReadU32(header + 8) != kAvix)
            return false;
        m_llRiffEnd = ListEnd(riff, ReadU32(header + 4), file_size);
        for (uint64_t at = riff + kListHeaderSize; at + kListHeaderSize <= m_llRiffEnd;) {
            if (!m_source.ReadAt(at, header, sizeof header)) {
                m_truncated = true;
                return false;
            }
            const uint32_t id = ReadU32(header), size = ReadU32(header + 4);
            // A movi list of size 0 is one its writer never finished.
            if (id == kList && (size >= 4 || size == 0) && ReadU32(header + 8) == kMovi) {
                m_position = at + kListHeaderSize;
                m_llMoviEnd = ListEnd(at, size, m_llRiffEnd);
                m_llRecEnd = 0;
                return true;
            }
            // A chunk larger than its RIFF: nothing after it can be trusted.
            if (at + kChunkHeaderSize + size > m_llRiffEnd) {
                m_truncated = true;
                return false;
            }
            at = NextChunk(at, size);
        }
        riff = m_llRiffEnd + (m_llRiffEnd & 1);
    }
    return false;
}

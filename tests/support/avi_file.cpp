/*
 * Writing and reading uncompressed RGB24 AVI files with portable file I/O.
 * Every field is written and read byte by byte in little-endian order.
 */
#include "avi_file.h"

#include "byte_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace orvane_test {

namespace {

// Ten fields and four reserved words of 4 bytes each. ReadHeaders() refuses a shorter avih.
constexpr uint32_t kMainHeaderSize = 56;
constexpr uint32_t kStreamHeaderSize = 56;  // with rcFrame; older writers leave it out
constexpr uint32_t kBitmapHeaderSize = 40;
constexpr uint32_t kIndexEntrySize = 16;

// RIFF chunks start on even offsets, so an odd payload is followed by one byte that its size field
// does not count: 5 gives 6, 6 stays 6. The 64-bit type keeps the largest 32-bit size from
// wrapping to 0.
uint64_t Padded(uint64_t size)
{
    return size + (size & 1);
}

// Appends to a vector the caller owns, which must outlive the writer. Sizes are not patched in
// afterwards, so they have to be right when a header is written.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>* out) : m_out(out) {}
    void U16(uint16_t v)
    {
        // Low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
        m_out->push_back(static_cast<uint8_t>(v));
        m_out->push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void Bytes(const std::vector<uint8_t>& bytes) { m_out->insert(m_out->end(), bytes.begin(), bytes.end()); }
    // The array of 5 admits only a four-character literal with its terminator. The size is that of
    // the payload, without these 8 bytes and without padding.
    void ChunkHeader(const char (&id)[5], uint32_t size)
    {
        U32(FourCC(id));
        U32(size);
    }

private:
    std::vector<uint8_t>* m_out;
};

// One chunk of a RIFF body: its id, its payload, and for a LIST or RIFF its
// list type and the payload after it.
struct Chunk {
    uint32_t id = 0;
    uint32_t list_type = 0;
    // Points into the walked buffer and owns nothing, so a Chunk is valid only as long as that
    // buffer. For a list, data and size leave out the 4 bytes of the list type.
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Walks the chunks of one RIFF body. Next() fails with a reason for a chunk
// that runs past the end of the body.
class ChunkWalker {
public:
    ChunkWalker(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Fewer than 8 bytes cannot hold a chunk header, so such a tail ends the walk without an
    // error. m_pos never passes m_size, which keeps the subtraction from wrapping.
    bool Done() const { return m_size - m_pos < 8; }

    // Call only while Done() is false, since the 8 header bytes are read without a check here.
    // After a failure the position is already past the bad header, so the walk must be given up.
    bool Next(Chunk* chunk, std::string* error)
    {
        ByteReader header(m_data + m_pos, 8);
        chunk->id = header.Read<uint32_t>();
        const uint32_t size = header.Read<uint32_t>();
        m_pos += 8;
        // Compared with what is left rather than added to m_pos, so that a huge size cannot
        // overflow the sum.
        if (size > m_size - m_pos) {
            *error = "chunk '" + Name(chunk->id) + "' of " + std::to_string(size) + " bytes runs past its parent";
            return false;
        }
        chunk->data = m_data + m_pos;
        chunk->size = size;
        chunk->list_type = 0;
        if (chunk->id == FourCC("LIST") || chunk->id == FourCC("RIFF")) {
            if (size < 4) {
                *error = "list chunk of " + std::to_string(size) + " bytes";
                return false;
            }
            chunk->list_type = ByteReader(chunk->data, 4).Read<uint32_t>();
            chunk->data += 4;
            chunk->size -= 4;
        }
        // Steps by the size in the file, not chunk->size, which is 4 less for a list. The cap
        // covers a last odd chunk without its pad byte: with size 5 and 5 bytes left, the step is
        // 5 and not 6.
        m_pos += std::min<size_t>(Padded(size), m_size - m_pos);
        return true;
    }

    static std::string Name(uint32_t id)
    {
        std::string name;
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>(id >> (8 * i));
            // Ids come from the file and may hold arbitrary bytes; the unprintable ones become '?'
            // so that the error text stays readable.
            name += (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        return name;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A RIFF chunk with the same type does not match, although Next() fills in list_type for it as
// well.
bool IsList(const Chunk& chunk, const char (&type)[5])
{
    return chunk.id == FourCC("LIST") && chunk.list_type == FourCC(type);
}

// The two-digit stream number of a movi chunk id such as '00db', or -1.
int StreamNumber(uint32_t id)
{
    // The first character of an id is its lowest byte: in '01wb' tens is '0' and units is '1',
    // which gives 1.
    const char tens = static_cast<char>(id), units = static_cast<char>(id >> 8);
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return -1;
    return (tens - '0') * 10 + (units - '0');
}

bool IsFrameChunk(uint32_t id, int stream)
{
    // The upper half of the id holds its last two characters, so comparing halves tests for 'db'
    // or 'dc' whatever the stream number.
    const uint32_t kind = id >> 16;
    return StreamNumber(id) == stream && (kind == (FourCC("00db") >> 16) || kind == (FourCC("00dc") >> 16));
}

// The reads follow the order of the fields in the file, so none can be moved or dropped. The
// caller has checked the size; the four reserved words at the end are not read.
void ReadMainHeader(const Chunk& chunk, AviMainHeader* h)
{
    ByteReader r(chunk.data, chunk.size);
    h->dwMicroSecPerFrame = r.Read<uint32_t>();
    h->dwMaxBytesPerSec = r.Read<uint32_t>();
    h->dwPaddingGranularity = r.Read<uint32_t>();
    h->dwFlags = r.Read<uint32_t>();
    h->dwTotalFrames = r.Read<uint32_t>();
    h->dwInitialFrames = r.Read<uint32_t>();
    h->dwStreams = r.Read<uint32_t>();
    h->dwSuggestedBufferSize = r.Read<uint32_t>();
    h->dwWidth = r.Read<uint32_t>();
    h->dwHeight = r.Read<uint32_t>();
}

// Older writers leave rcFrame out: the fields a short strh lacks read as 0.
void ReadStreamHeader(const Chunk& chunk, AviStreamHeader* h)
{
    // The fields up to dwSampleSize take 48 bytes, so an strh of 48 bytes lacks just the
    // rectangle.
    ByteReader r(chunk.data, chunk.size);
    h->fccType = r.Read<uint32_t>();
    h->fccHandler = r.Read<uint32_t>();
    h->dwFlags = r.Read<uint32_t>();
    h->wPriority = r.Read<uint16_t>();
    h->wLanguage = r.Read<uint16_t>();
    h->dwInitialFrames = r.Read<uint32_t>();
    h->dwScale = r.Read<uint32_t>();
    h->dwRate = r.Read<uint32_t>();
    h->dwStart = r.Read<uint32_t>();
    h->dwLength = r.Read<uint32_t>();
    h->dwSuggestedBufferSize = r.Read<uint32_t>();
    h->dwQuality = r.Read<uint32_t>();
    h->dwSampleSize = r.Read<uint32_t>();
    for (int16_t& coordinate : h->rcFrame) coordinate = r.Read<int16_t>();
}

void ReadBitmapHeader(const Chunk& chunk, AviBitmapHeader* h)
{
    ByteReader r(chunk.data, chunk.size);
    h->biSize = r.Read<uint32_t>();
    // Width and height are signed: in a bitmap header a negative height means that the rows run
    // from top to bottom.
    h->biWidth = r.Read<int32_t>();
    h->biHeight = r.Read<int32_t>();
    h->biPlanes = r.Read<uint16_t>();
    h->biBitCount = r.Read<uint16_t>();
    h->biCompression = r.Read<uint32_t>();
    h->biSizeImage = r.Read<uint32_t>();
    h->biXPelsPerMeter = r.Read<int32_t>();
    h->biYPelsPerMeter = r.Read<int32_t>();
    h->biClrUsed = r.Read<uint32_t>();
    h->biClrImportant = r.Read<uint32_t>();
}

// hdrl: avih, then the first strl whose strh is 'vids'. Sets *stream to its
// number (the position of its strl).
bool ReadHeaders(const Chunk& hdrl, AviFile* file, int* stream, std::string* error)
{
    bool have_main = false;
    int strl_number = 0;
    *stream = -1;
    ChunkWalker walker(hdrl.data, hdrl.size);
    Chunk chunk;
    while (!walker.Done()) {
        if (!walker.Next(&chunk, error)) return false;
        if (chunk.id == FourCC("avih")) {
            if (chunk.size < kMainHeaderSize) {
                *error = "avih of " + std::to_string(chunk.size) + " bytes";
                return false;
            }
            ReadMainHeader(chunk, &file->main);
            have_main = true;
        } else if (IsList(chunk, "strl")) {
            // Counted for streams of other types too, because movi chunk ids number the streams by
            // position: with an audio strl first, the video is stream 1 and its frames are '01db'.
            const int number = strl_number++;
            if (*stream >= 0) continue;
            ChunkWalker inner(chunk.data, chunk.size);
            Chunk part;
            // Kept per strl, so that an strf from one stream cannot stand in for one missing from
            // the next.
            bool have_strh = false, have_strf = false;
            while (!inner.Done()) {
                if (!inner.Next(&part, error)) return false;
                if (part.id == FourCC("strh")) {
                    ReadStreamHeader(part, &file->stream);
                    have_strh = true;
                } else if (part.id == FourCC("strf")) {
                    if (part.size < kBitmapHeaderSize) {
                        *error = "strf of " + std::to_string(part.size) + " bytes";
                        return false;
                    }
                    ReadBitmapHeader(part, &file->bitmap);
                    have_strf = true;
                }
            }
            // Tested after the whole strl has been walked, so the order of strh and strf does not
            // matter. A stream that is not video leaves *stream at -1 and the search goes on.
            if (have_strh && file->stream.fccType == FourCC("vids")) {
                if (!have_strf) {
                    *error = "video stream without strf";
                    return false;
                }
                *stream = number;
            }
        }
    }
    if (!have_main) *error = "no avih";
    else if (*stream < 0) *error = "no video stream";
    return error->empty();
}

// movi, with its LIST 'rec ' groups: the frame chunks of the stream, in order.
bool ReadFrames(const Chunk& list, int stream, AviFile* file, std::string* error)
{
    ChunkWalker walker(list.data, list.size);
    Chunk chunk;
    while (!walker.Done()) {
        if (!walker.Next(&chunk, error)) return false;
        if (IsList(chunk, "rec ")) {
            if (!ReadFrames(chunk, stream, file, error)) return false;
        } else if (IsFrameChunk(chunk.id, stream)) {
            // Copies the payload, so the frames outlive the file's buffer. The pad byte is left
            // out, and an empty chunk still counts as a frame.
            file->frames.emplace_back(chunk.data, chunk.data + chunk.size);
        }
    }
    return true;
}

void ReadIndex(const Chunk& idx1, int stream, AviFile* file)
{
    ByteReader r(idx1.data, idx1.size);
    // The division drops an incomplete entry at the end: 40 bytes give 2 entries.
    for (size_t n = idx1.size / kIndexEntrySize; n > 0; --n) {
        const uint32_t id = r.Read<uint32_t>(), flags = r.Read<uint32_t>();
        // Read only to move on to the next entry. Both reads must come before the stream test, or
        // skipping an entry would leave the reader in the middle of it.
        r.Read<uint32_t>();  // offset
        r.Read<uint32_t>();  // size
        if (StreamNumber(id) != stream) continue;
        ++file->index_entries;
        if (flags & kAviKeyFrame) ++file->index_key_frames;
    }
}

}  // namespace

// rate / scale is the frames per second, so 30000 and 1001 give about 29.97. Each frame is made
// from its own index.
AviClip PatternClip(const FrameFormat& format, uint32_t frame_count, uint32_t rate, uint32_t scale)
{
    AviClip clip;
    clip.format = format;
    clip.rate = rate;
    clip.scale = scale;
    for (uint32_t i = 0; i < frame_count; ++i) clip.frames.push_back(MakeFrame(format, i));
    return clip;
}

::testing::AssertionResult WriteAvi(const std::string& path, const AviClip& clip)
{
    if (clip.format.width < 0) return ::testing::AssertionFailure() << "negative width " << clip.format.width;
    // Both are divisors below.
    if (clip.rate == 0 || clip.scale == 0)
        return ::testing::AssertionFailure() << "frame rate " << clip.rate << " / " << clip.scale;

    const uint32_t frame_count = static_cast<uint32_t>(clip.frames.size());
    // movi_size starts at 4 for the 'movi' code. Two frames of 5 bytes add 8 + 6 each, which makes
    // 32.
    uint64_t largest = 0, movi_size = 4;
    for (const std::vector<uint8_t>& frame : clip.frames) {
        largest = std::max<uint64_t>(largest, frame.size());
        movi_size += 8 + Padded(frame.size());
    }
    // List type, then two chunks with their headers: 4 + 8 + 56 + 8 + 40 = 116. hdrl_size follows
    // the same way: 4 + 8 + 56 + 8 + 116 = 192. A field added below has to be added here too.
    const uint32_t strl_size = 4 + 8 + kStreamHeaderSize + 8 + kBitmapHeaderSize;
    const uint32_t hdrl_size = 4 + 8 + kMainHeaderSize + 8 + strl_size;
    const uint64_t idx1_size = uint64_t{kIndexEntrySize} * frame_count;
    // For the two frames of 5 bytes: 4 + 8 + 192 + 8 + 32 + 8 + 32 = 284, in a file of 292 bytes
    // with the RIFF header.
    const uint64_t riff_size = 4 + 8 + hdrl_size + 8 + movi_size + 8 + idx1_size;
    // Sizes and offsets are 32-bit in the file. The sums above are 64-bit so that this test sees
    // the true total, and past it the casts of sizes and offsets lose nothing.
    if (riff_size > 0xFFFFFFF0u) return ::testing::AssertionFailure() << "clip too large for one RIFF";

    const uint32_t width = static_cast<uint32_t>(clip.format.width);
    const uint32_t height = RowCount(clip.format);
    const uint32_t buffer_size = static_cast<uint32_t>(largest);
    // Rounded up, so that the stated maximum is not below the real rate: 100 bytes at 30000 / 1001
    // give 2998.
    const uint64_t per_second = (largest * clip.rate + clip.scale - 1) / clip.scale;
    // Rounded to the nearest microsecond: 30000 / 1001 gives 33367.
    const uint32_t microseconds =
        static_cast<uint32_t>((uint64_t{1000000} * clip.scale + clip.rate / 2) / clip.rate);

    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(riff_size + 8));
    ByteWriter w(&bytes);
    w.ChunkHeader("RIFF", static_cast<uint32_t>(riff_size));
    w.U32(FourCC("AVI "));

    w.ChunkHeader("LIST", hdrl_size);
    w.U32(FourCC("hdrl"));
    w.ChunkHeader("avih", kMainHeaderSize);
    w.U32(microseconds);
    w.U32(static_cast<uint32_t>(std::min<uint64_t>(per_second, 0xFFFFFFFFu)));
    w.U32(0);                 // dwPaddingGranularity
    w.U32(kAviHasIndex);      // dwFlags
    w.U32(frame_count);       // dwTotalFrames
    w.U32(0);                 // dwInitialFrames
    w.U32(1);                 // dwStreams
    w.U32(buffer_size);       // dwSuggestedBufferSize
    w.U32(width);
    // The row count, without the sign that the height in strf keeps.
    w.U32(height);
    for (int i = 0; i < 4; ++i) w.U32(0);  // dwReserved

    w.ChunkHeader("LIST", strl_size);
    w.U32(FourCC("strl"));
    w.ChunkHeader("strh", kStreamHeaderSize);
    w.U32(FourCC("vids"));
    w.U32(clip.handler);
    w.U32(0);                 // dwFlags
    w.U16(0);                 // wPriority
    w.U16(0);                 // wLanguage
    w.U32(0);                 // dwInitialFrames
    w.U32(clip.scale);
    w.U32(clip.rate);
    w.U32(0);                 // dwStart
    w.U32(frame_count);       // dwLength
    w.U32(buffer_size);       // dwSuggestedBufferSize
    w.U32(0xFFFFFFFFu);       // dwQuality: default
    w.U32(0);                 // dwSampleSize: frames vary in size in principle
    w.U16(0);                 // rcFrame
    w.U16(0);
    w.U16(static_cast<uint16_t>(width));
    w.U16(static_cast<uint16_t>(height));
    w.ChunkHeader("strf", kBitmapHeaderSize);
    w.U32(kBitmapHeaderSize);
    w.U32(width);
    // The cast keeps the bit pattern, so a negative height reads back as the same negative number.
    w.U32(static_cast<uint32_t>(clip.format.height));
    w.U16(1);                 // biPlanes
    w.U16(24);                // biBitCount
    w.U32(0);                 // biCompression: BI_RGB
    w.U32(ImageSize(clip.format));
    for (int i = 0; i < 4; ++i) w.U32(0);  // pels per meter, colours

    w.ChunkHeader("LIST", static_cast<uint32_t>(movi_size));
    w.U32(FourCC("movi"));
    std::vector<uint32_t> offsets;  // from the 'movi' code, as idx1 counts them
    // The code was written just now, so it starts 4 bytes before the end.
    const size_t movi_code = bytes.size() - 4;
    for (const std::vector<uint8_t>& frame : clip.frames) {
        // Taken before the chunk header is written, since an index entry points at the header. The
        // first offset is 4; after a frame of 5 bytes the next is 4 + 8 + 6 = 18.
        offsets.push_back(static_cast<uint32_t>(bytes.size() - movi_code));
        w.ChunkHeader("00db", static_cast<uint32_t>(frame.size()));
        w.Bytes(frame);
        // Matches the Padded() in movi_size; without it the sizes already written would be wrong
        // and the next chunk would start on an odd offset.
        if (frame.size() & 1) bytes.push_back(0);
    }

    w.ChunkHeader("idx1", static_cast<uint32_t>(idx1_size));
    for (uint32_t i = 0; i < frame_count; ++i) {
        w.U32(FourCC("00db"));
        // An uncompressed frame needs no other frame to be shown, so each one is a key frame.
        w.U32(kAviKeyFrame);
        w.U32(offsets[i]);
        w.U32(static_cast<uint32_t>(clip.frames[i].size()));
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may reach the disk only here. A failed open,
    // write or close all show in the stream's state.
    out.close();
    if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReadAvi(const std::string& path, AviFile* file)
{
    *file = AviFile();
    std::ifstream in(path, std::ios::binary);
    if (!in) return ::testing::AssertionFailure() << "cannot open " << path;
    // Holds the whole file; the chunks below point into it.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    std::string error;
    ChunkWalker top(bytes.data(), bytes.size());
    Chunk riff;
    // A file of fewer than 8 bytes fails at Done() and leaves error empty, so the message then has
    // no reason attached.
    if (top.Done() || !top.Next(&riff, &error) || riff.id != FourCC("RIFF") || riff.list_type != FourCC("AVI ")) {
        return ::testing::AssertionFailure() << path << ": not a RIFF 'AVI ' file" << (error.empty() ? "" : ": ")
                                             << error;
    }

    int stream = -1;
    bool have_headers = false, have_movi = false;
    // Only the inside of the first RIFF chunk is walked; what follows it in the file is not looked
    // at.
    ChunkWalker walker(riff.data, riff.size);
    Chunk chunk;
    while (error.empty() && !walker.Done()) {
        if (!walker.Next(&chunk, &error)) break;
        if (IsList(chunk, "hdrl")) {
            // movi and idx1 are read only after this has succeeded, since picking out their
            // entries takes the stream number found here. A failure sets error, which ends the
            // loop and leaves *file partly filled.
            have_headers = ReadHeaders(chunk, file, &stream, &error);
        } else if (IsList(chunk, "movi") && have_headers) {
            have_movi = ReadFrames(chunk, stream, file, &error);
        } else if (chunk.id == FourCC("idx1") && have_headers) {
            ReadIndex(chunk, stream, file);
        }
    }
    if (error.empty() && !have_headers) error = "no hdrl before movi";
    // A missing idx1 is no error: the index counts are then simply not added to.
    if (error.empty() && !have_movi) error = "no movi";
    if (!error.empty()) return ::testing::AssertionFailure() << path << ": " << error;
    return ::testing::AssertionSuccess();
}

}  // namespace orvane_test

/*
 * Reading uncompressed RGB24 AVI files with portable file I/O. Every field is
 * read byte by byte in little-endian order.
 */
#include "avi_file.h"

#include "byte_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace orvane_test {

namespace {

// Parses an AVI file held whole in memory and reports the first structural problem as a GoogleTest
// failure. ReadAvi takes the first RIFF chunk and walks its children with ChunkWalker, handing
// 'hdrl', 'movi' and 'idx1' to ReadHeaders, ReadFrames and ReadIndex. ReadHeaders has to come
// first, because it finds the video stream's number by which the other two pick their entries.
// Chunks point into the loaded bytes, which have to outlive them; only frame payloads are copied
// out. A shared error string carries the reason, and empty means no failure so far.
constexpr uint32_t kMainHeaderSize = 56;
constexpr uint32_t kBitmapHeaderSize = 40;
constexpr uint32_t kIndexEntrySize = 16;

uint64_t Padded(uint64_t size)
{
    // RIFF keeps chunks at even offsets, so an odd payload is followed by a pad byte that its size
    // does not count: 27 becomes 28, 28 stays. In 64 bits even the largest 32-bit size cannot wrap
    // to 0.
    return size + (size & 1);
}

// One chunk of a RIFF body: its id, its payload, and for a LIST or RIFF its
// list type and the payload after it.
struct Chunk {
    uint32_t id = 0;
    uint32_t list_type = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Walks the chunks of one RIFF body. Next() fails with a reason for a chunk
// that runs past the end of the body.
class ChunkWalker {
public:
    ChunkWalker(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Fewer than 8 bytes cannot hold an id and a size, so a short tail ends the walk without an
    // error. Next() never moves m_pos beyond m_size, so the subtraction cannot wrap.
    bool Done() const { return m_size - m_pos < 8; }

    // Call only while Done() is false, since the 8 header bytes are taken without a check. After a
    // failure the position is not at the start of a chunk, so the walk must stop there.
    bool Next(Chunk* chunk, std::string* error)
    {
        ByteReader header(m_data + m_pos, 8);
        chunk->id = header.Read<uint32_t>();
        const uint32_t size = header.Read<uint32_t>();
        m_pos += 8;
        // Compared with what is left rather than added to m_pos, so a huge size cannot overflow
        // the sum.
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
        // Advances by the full padded size, not by chunk->size, which a list has reduced by 4. The
        // minimum allows a last odd chunk without its pad byte: 5 bytes left and size 5 advance 5,
        // not 6.
        m_pos += std::min<size_t>(Padded(size), m_size - m_pos);
        return true;
    }

    static std::string Name(uint32_t id)
    {
        std::string name;
        for (int i = 0; i < 4; ++i) {
            // The first character sits in the lowest byte. Unprintable bytes become '?' so that a
            // damaged id still gives a readable message.
            const char c = static_cast<char>(id >> (8 * i));
            name += (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        return name;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

bool IsList(const Chunk& chunk, const char (&type)[5])
{
    return chunk.id == FourCC("LIST") && chunk.list_type == FourCC(type);
}

// The two-digit stream number of a movi chunk id such as '00db', or -1.
int StreamNumber(uint32_t id)
{
    const char tens = static_cast<char>(id), units = static_cast<char>(id >> 8);
    // Ids such as 'JUNK' or 'rec ' give -1, which no stream number found by ReadHeaders equals.
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return -1;
    return (tens - '0') * 10 + (units - '0');
}

bool IsFrameChunk(uint32_t id, int stream)
{
    const uint32_t kind = id >> 16;
    return StreamNumber(id) == stream && (kind == (FourCC("00db") >> 16) || kind == (FourCC("00dc") >> 16));
}

void ReadMainHeader(const Chunk& chunk, AviMainHeader* h)
{
    // The reads follow the order of the fields on disk, so they cannot be rearranged. They take 40
    // of the 56 bytes that ReadHeaders has checked for.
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
    h->biWidth = r.Read<int32_t>();
    // Signed, because a negative height marks rows stored top-down.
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
    // Counts audio and other streams too, since chunk ids number streams by the position of their
    // strl.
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
            const int number = strl_number++;
            // The first video stream wins; parsing a later strl would overwrite file->stream.
            if (*stream >= 0) continue;
            ChunkWalker inner(chunk.data, chunk.size);
            Chunk part;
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
            // Decided after the whole strl is walked, so strh and strf may come in either order.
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
    // Relies on *error being empty on entry, which ReadAvi's loop condition ensures.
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
            // An empty chunk still adds an empty frame, so the frame count holds for a clip of
            // width 0.
            file->frames.emplace_back(chunk.data, chunk.data + chunk.size);
        }
    }
    return true;
}

void ReadIndex(const Chunk& idx1, int stream, AviFile* file)
{
    ByteReader r(idx1.data, idx1.size);
    // The division drops a partial entry at the end: 40 bytes give 2 entries.
    for (size_t n = idx1.size / kIndexEntrySize; n > 0; --n) {
        const uint32_t id = r.Read<uint32_t>(), flags = r.Read<uint32_t>();
        r.Read<uint32_t>();  // offset
        r.Read<uint32_t>();  // size
        if (StreamNumber(id) != stream) continue;
        ++file->index_entries;
        if (flags & kAviKeyFrame) ++file->index_key_frames;
    }
}

}  // namespace

::testing::AssertionResult ReadAvi(const std::string& path, AviFile* file)
{
    *file = AviFile();
    std::ifstream in(path, std::ios::binary);
    if (!in) return ::testing::AssertionFailure() << "cannot open " << path;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    std::string error;
    ChunkWalker top(bytes.data(), bytes.size());
    Chunk riff;
    // Done() is asked first because Next() needs 8 bytes; a shorter file fails without a detail. A
    // complete file that was cut later on fails in Next(), as its RIFF size then exceeds the bytes
    // present.
    if (top.Done() || !top.Next(&riff, &error) || riff.id != FourCC("RIFF") || riff.list_type != FourCC("AVI ")) {
        return ::testing::AssertionFailure() << path << ": not a RIFF 'AVI ' file" << (error.empty() ? "" : ": ")
                                             << error;
    }

    int stream = -1;
    bool have_headers = false, have_movi = false;
    ChunkWalker walker(riff.data, riff.size);
    Chunk chunk;
    while (error.empty() && !walker.Done()) {
        if (!walker.Next(&chunk, &error)) break;
        if (IsList(chunk, "hdrl")) {
            // Until this has succeeded, movi and idx1 chunks are passed over, since the stream
            // number is unknown.
            have_headers = ReadHeaders(chunk, file, &stream, &error);
        } else if (IsList(chunk, "movi") && have_headers) {
            have_movi = ReadFrames(chunk, stream, file, &error);
        } else if (chunk.id == FourCC("idx1") && have_headers) {
            ReadIndex(chunk, stream, file);
        }
    }
    if (error.empty() && !have_headers) error = "no hdrl before movi";
    if (error.empty() && !have_movi) error = "no movi";
    if (!error.empty()) return ::testing::AssertionFailure() << path << ": " << error;
    return ::testing::AssertionSuccess();
}

}  // namespace orvane_test

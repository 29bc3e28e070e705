/*
 * The tests' AVI files, see avi_shape.h.
 */
#include "avi_shape.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>

namespace orvane_test {
namespace {

// Appends little-endian fields and nested lists whose sizes are filled in when they end.
class RiffBytes {
public:
    void U16(uint16_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Code(const char* code) { m_bytes.insert(m_bytes.end(), code, code + 4); }
    void Begin(const char* list, const char* type)
    {
        Code(list);
        // Remembers where the size field starts, before its placeholder is written, so that End()
        // can patch it. Lists nest, and each Begin() needs its own End().
        m_open.push_back(m_bytes.size());
        U32(0);
        Code(type);
    }
    // Ends the innermost list; `unfinished` leaves its size at 0.
    void End(bool unfinished = false)
    {
        const size_t at = m_open.back();
        m_open.pop_back();
        // The size counts everything after the size field, including the list type, so an empty
        // list has size 4. Chunk() pads odd payloads, which keeps list bodies even, so no pad byte
        // is needed here.
        if (!unfinished) Patch(at, static_cast<uint32_t>(m_bytes.size() - at - 4));
    }
    // A chunk; its offset from `from` (a 'movi' code) goes to *index when given.
    void Chunk(const char* id, const std::vector<uint8_t>& payload, std::vector<uint8_t>* index = nullptr,
               size_t from = 0, uint32_t flags = 0)
    {
        if (index) {
            // Taken before the chunk header is appended, so it points at the id. The first chunk
            // after the 'movi' code gets offset 4.
            const uint32_t offset = static_cast<uint32_t>(m_bytes.size() - from);
            const uint32_t size = static_cast<uint32_t>(payload.size());
            index->insert(index->end(), id, id + 4);
            for (uint32_t v : {flags, offset, size})
                for (int i = 0; i < 4; ++i) index->push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        Code(id);
        U32(static_cast<uint32_t>(payload.size()));
        m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
        // The pad byte is not part of the size written above: 27 bytes of payload occupy 36 with
        // header and pad.
        if (payload.size() & 1) m_bytes.push_back(0);
    }
    void Patch(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t Size() const { return m_bytes.size(); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<size_t> m_open;
};

std::vector<uint8_t> Fields(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return bytes;
}

// Stream 0 with kind "db" gives "00db", stream 12 gives "12db". Two digits limit the stream number
// to 99.
std::string StreamChunk(unsigned stream, const char* kind)
{
    return std::string{static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10), kind[0], kind[1]};
}

}  // namespace

std::vector<uint8_t> ShapeFrame(const AviShape& shape, uint32_t n)
{
    std::vector<uint8_t> frame = MakeFrame(shape.format, n);
    if (n == shape.odd_frame) {
        // Computed signed, so that taking away more bytes than the frame has gives an empty frame
        // instead of wrapping.
        const int64_t size = static_cast<int64_t>(frame.size()) + shape.odd_frame_bytes;
        frame.resize(size > 0 ? static_cast<size_t>(size) : 0, 0x5A);
    }
    return frame;
}

// Works out the header values first, then appends everything in file order: the stream headers,
// then for each RIFF a movi, with idx1 only after the first. Rate and scale may be 0 here, unlike
// in WriteAvi.
std::vector<uint8_t> BuildAvi(const AviShape& shape)
{
    const uint32_t image = ImageSize(shape.format);
    const uint32_t rows = RowCount(shape.format);
    // The audio strl lists are written first, so the video stream's number equals their count.
    const unsigned video = shape.audio_streams;
    const uint32_t per_riff = shape.frames_per_riff ? shape.frames_per_riff : shape.frames;
    // avih counts only the frames of the first RIFF: 8 frames at 3 per RIFF give 3 here and 8 in
    // dmlh.
    const uint32_t first_riff = std::min(per_riff, shape.frames);
    uint32_t largest = shape.frames ? image : 0;
    if (shape.odd_frame < shape.frames) largest = std::max<uint32_t>(largest, ShapeFrame(shape, shape.odd_frame).size());
    // An explicit value wins, and a rate of 0 falls back to it too, which avoids dividing by 0.
    // Otherwise half the rate is added to round to the nearest: (1000000 * 1001 + 15000) / 30000 =
    // 33367. The product needs 64 bits.
    const uint32_t micro_seconds =
        shape.micro_seconds_per_frame || !shape.rate
            ? shape.micro_seconds_per_frame
            : static_cast<uint32_t>((uint64_t{1000000} * shape.scale + shape.rate / 2) / shape.rate);
    // Rounded up; a scale of 0 gives 0. The avih field has 32 bits, so the value is clamped when
    // written.
    const uint64_t per_second = shape.scale ? (uint64_t{largest} * shape.rate + shape.scale - 1) / shape.scale : 0;

    RiffBytes b;
    b.Begin("RIFF", "AVI ");
    b.Begin("LIST", "hdrl");
    // 14 values make the 56 bytes that ReadHeaders demands as a minimum.
    b.Chunk("avih", Fields({micro_seconds, static_cast<uint32_t>(std::min<uint64_t>(per_second, 0xFFFFFFFFu)), 0,
                            kAviHasIndex, first_riff, 0, video + 1u, largest,
                            static_cast<uint32_t>(shape.format.width), rows, 0, 0, 0, 0}));
    for (unsigned audio = 0; audio < shape.audio_streams; ++audio) {
        b.Begin("LIST", "strl");
        b.Chunk("strh", Fields({FourCC("auds"), 0, 0, 0, 0, 1, 8000, 0, shape.frames, 0, 0, 1, 0, 0}));
        b.Chunk("strf", {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0});  // 8 kHz mono 8-bit PCM
        b.End();
    }
    b.Begin("LIST", "strl");
    // dwQuality: the default; rcFrame: left, top, right, bottom as 16-bit values.
    b.Chunk("strh", Fields({FourCC("vids"), shape.handler, 0, 0, 0, shape.scale, shape.rate, 0, shape.frames, largest,
                            0xFFFFFFFFu, 0, 0, (rows << 16) | static_cast<uint32_t>(shape.format.width)}));
    // A negative height keeps its bits through the cast, so it reads back signed. The 0 after it
    // holds the place of biPlanes and biBitCount, two 16-bit fields filled in below.
    std::vector<uint8_t> bitmap = Fields({40, static_cast<uint32_t>(shape.format.width),
                                          static_cast<uint32_t>(shape.format.height), 0, shape.compression, image, 0,
                                          0, 0, 0});
    bitmap[12] = 1;  // biPlanes
    bitmap[14] = static_cast<uint8_t>(shape.bit_count);
    bitmap[15] = static_cast<uint8_t>(shape.bit_count >> 8);
    b.Chunk("strf", bitmap);
    b.End();
    if (shape.frames_per_riff) {
        b.Begin("LIST", "odml");
        std::vector<uint8_t> dmlh(248, 0);
        for (int i = 0; i < 4; ++i) dmlh[i] = static_cast<uint8_t>(shape.frames >> (8 * i));
        b.Chunk("dmlh", dmlh);
        b.End();
    }
    b.End();  // hdrl
    // An odd size, so readers must skip a pad byte to reach movi.
    if (shape.junk) b.Chunk("JUNK", std::vector<uint8_t>(27, 0));

    const std::string frame_id = StreamChunk(video, shape.kind);
    uint32_t n = 0;
    // Runs once even for a clip without frames, which then has an empty movi. The first RIFF is
    // already open from the headers.
    for (uint32_t riff = 0; n < shape.frames || riff == 0; ++riff) {
        const bool last = n + per_riff >= shape.frames;
        if (riff > 0) b.Begin("RIFF", "AVIX");
        b.Begin("LIST", "movi");
        // idx1 lists the first RIFF's chunks, by their offsets from its 'movi' code.
        const size_t movi_code = b.Size() - 4;
        std::vector<uint8_t> index;
        std::vector<uint8_t>* indexed = riff == 0 ? &index : nullptr;
        for (uint32_t in_riff = 0; in_riff < per_riff && n < shape.frames; ++in_riff, ++n) {
            const bool opens_rec = shape.frames_per_rec && in_riff % shape.frames_per_rec == 0;
            if (opens_rec) b.Begin("LIST", "rec ");
            if (shape.audio_streams) b.Chunk("00wb", std::vector<uint8_t>(5, 0x80), indexed, movi_code);
            b.Chunk(frame_id.c_str(), ShapeFrame(shape, n), indexed, movi_code, kAviKeyFrame);
            if (shape.junk) b.Chunk("JUNK", std::vector<uint8_t>(3, 0));
            // A group ends when it is full, when its RIFF is full or when the clip ends: 8 frames
            // at 3 per group make 3, 3 and 2.
            const bool closes_rec = shape.frames_per_rec &&
                                    ((in_riff + 1) % shape.frames_per_rec == 0 || in_riff + 1 == per_riff ||
                                     n + 1 == shape.frames);
            if (closes_rec) b.End();
        }
        // Only the last RIFF can stay unfinished: its movi and RIFF sizes remain 0 and no idx1
        // follows.
        b.End(last && shape.unfinished);  // movi
        if (riff == 0 && !(last && shape.unfinished)) b.Chunk("idx1", index);
        b.End(last && shape.unfinished);  // RIFF
    }
    std::vector<uint8_t> bytes = std::move(b.Bytes());
    // Cutting more than the file holds gives an empty result instead of wrapping.
    bytes.resize(bytes.size() > shape.cut_bytes ? bytes.size() - shape.cut_bytes : 0);
    return bytes;
}

AviShape PatternClip(const FrameFormat& format, uint32_t frame_count, uint32_t rate, uint32_t scale)
{
    AviShape clip;
    clip.format = format;
    clip.frames = frame_count;
    clip.rate = rate;
    clip.scale = scale;
    return clip;
}

::testing::AssertionResult WriteAvi(const std::string& path, const AviShape& clip)
{
    if (clip.format.width < 0) return ::testing::AssertionFailure() << "negative width " << clip.format.width;
    // BuildAvi accepts a zero rate or scale, and ReadableShapes has such a shape, so a test that
    // needs one cannot write it through here.
    if (clip.rate == 0 || clip.scale == 0)
        return ::testing::AssertionFailure() << "frame rate " << clip.rate << " / " << clip.scale;
    return WriteBytes(path, BuildAvi(clip));
}

void PrintTo(const NamedShape& shape, std::ostream* out)
{
    *out << shape.name;
}

// Built on the first call and kept for the whole run, so the reference stays valid.
const std::vector<NamedShape>& ReadableShapes()
{
    static const std::vector<NamedShape> shapes = [] {
        // Applies one change to a default shape, so an entry states only what differs from it.
        auto with = [](auto change) {
            AviShape shape;
            change(shape);
            return shape;
        };
        // A cut 10 bytes before the end leaves the last frame's chunk short (no
        // index follows it in an OpenDML RIFF 'AVIX' without idx1).
        return std::vector<NamedShape>{
            {"bottom_up", AviShape(), 8, false},
            {"top_down_padded", with([](AviShape& s) { s.format = {33, -7}; }), 8, false},
            {"dc_chunks", with([](AviShape& s) { s.kind = "dc"; }), 8, false},
            {"rec_lists", with([](AviShape& s) { s.frames_per_rec = 3; }), 8, false},
            {"after_audio", with([](AviShape& s) { s.audio_streams = 1; }), 8, false},
            {"junk", with([](AviShape& s) { s.junk = true; }), 8, false},
            {"unfinished", with([](AviShape& s) { s.unfinished = true; }), 8, false},
            {"opendml_three_riffs", with([](AviShape& s) { s.frames_per_riff = 3; }), 8, false},
            {"opendml_unfinished", with([](AviShape& s) { s.frames_per_riff = 3; s.unfinished = true; }), 8, false},
            {"cut_in_last_frame", with([](AviShape& s) { s.frames_per_riff = 5; s.cut_bytes = 10; }), 7, true},
            {"rate_in_avih_only", with([](AviShape& s) { s.rate = 0; s.scale = 0; s.micro_seconds_per_frame = 40000; }),
             8, false},
            {"ntsc", with([](AviShape& s) { s.rate = 30000; s.scale = 1001; }), 8, false},
        };
    }();
    return shapes;
}

::testing::AssertionResult WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Checked after close(), so a failed open, write or final flush is reported alike.
    if (!file) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
}

}  // namespace orvane_test

/*
 * The AVI output file, see avi_writer.h. Layout:
 *
 *   RIFF 'AVI ' { LIST 'hdrl' { avih, LIST 'strl' { strh, strf, indx },
 *                               LIST 'odml' { dmlh } },
 *                 LIST 'movi' { 00db ... ix00 }, idx1 }
 *   RIFF 'AVIX' { LIST 'movi' { 00db ... ix00 } } ...
 *
 * The header room is fixed (the super index has a set number of entries), so
 * frames go straight after it and the headers are rewritten in place at
 * Finish. Until then the headers say no frames: a reader of an unfinished
 * file sees a valid, empty one.
 */
#include "tools/orvane/outputs/avi_writer.h"

#include "tools/host/tool_error.h"
#include "tools/orvane/filters/avi_layout.h"

#include <algorithm>

namespace {

using namespace avi;

// One entry per RIFF: 1024 RIFFs of up to 1 GiB each.
constexpr uint32_t kSuperIndexEntries = 1024;

const uint32_t kFrameChunkId = StreamChunkId(0, "db");
const uint32_t kStandardIndexId = FourCC("ix00");

// Offsets of the header room, from the start of the file.
constexpr uint32_t kHdrlOffset = kListHeaderSize;
constexpr uint32_t kStrlOffset = kHdrlOffset + kListHeaderSize + kChunkHeaderSize + kMainHeaderSize;
constexpr uint32_t kIndxOffset = kStrlOffset + kListHeaderSize + kChunkHeaderSize + kStreamHeaderSize +
                                 kChunkHeaderSize + kBitmapHeaderSize;
constexpr uint32_t kIndxSize = kSuperIndexHeaderSize + kSuperIndexEntrySize * kSuperIndexEntries;
constexpr uint32_t kOdmlOffset = kIndxOffset + kChunkHeaderSize + kIndxSize;
constexpr uint32_t kMoviOffset = kOdmlOffset + kListHeaderSize + kChunkHeaderSize + kExtendedHeaderSize;

// round(a / b) for a, b > 0.
int64_t RoundedQuotient(int64_t a, int64_t b) { return (a + b / 2) / b; }

// Fills a block of header bytes front to back.
class ByteWriter {
public:
    explicit ByteWriter(uint8_t* bytes) : m_at(bytes) {}
    void U16(uint16_t v) { WriteU16(Take(2), v); }
    void U32(uint32_t v) { WriteU32(Take(4), v); }
    void U64(uint64_t v) { WriteU64(Take(8), v); }
    void Chunk(uint32_t id, uint32_t size)
    {
        U32(id);
        U32(size);
    }
    void List(uint32_t size, uint32_t type)
    {
        Chunk(kList, size);
        U32(type);
    }
    void Zeros(uint32_t count) { std::fill_n(Take(count), count, uint8_t{0}); }
    void Bytes(const uint8_t* bytes, uint32_t count) { std::copy_n(bytes, count, Take(count)); }

private:
    uint8_t* Take(uint32_t count)
    {
        uint8_t* at = m_at;
        m_at += count;
        return at;
    }
    uint8_t* m_at;
};

uint32_t Saturated(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }
int16_t Coordinate(LONG value) { return static_cast<int16_t>(std::min<LONG>(value, 0x7FFF)); }

}  // namespace

AviWriter::AviWriter(HANDLE file, const std::wstring& name, const BITMAPINFOHEADER& format, FrameRate rate,
                     bool to_disk, AviLimits limits)
    : m_file(file), m_name(name), m_format(format), m_rate(rate), m_limits(limits),
      m_cbFrame(static_cast<LONG>(format.biSizeImage))
{
    if (to_disk) m_flush.emplace(file);
    // A RIFF holds at least one frame, and no more than its indexes were made for.
    const uint64_t chunk = kChunkHeaderSize + uint64_t{format.biSizeImage};
    const uint64_t fitting = std::max<uint64_t>(1, m_limits.riff_bytes / chunk);
    m_limits.riff_frames =
        static_cast<uint32_t>(std::min<uint64_t>(std::max<uint32_t>(m_limits.riff_frames, 1), fitting));
    try {
        m_StandardIndex.assign(kChunkHeaderSize + kStandardIndexHeaderSize +
                                    size_t{kStandardIndexEntrySize} * m_limits.riff_frames, 0);
        m_LegacyIndex.assign(kChunkHeaderSize + size_t{kIndexEntrySize} * m_limits.riff_frames, 0);
        m_SuperIndex.reserve(size_t{kSuperIndexEntrySize} * kSuperIndexEntries);
        m_riffs.reserve(kSuperIndexEntries);
    } catch (const std::bad_alloc&) {
        throw ToolError(ExitCode::Failed, L"out of memory");
    }
    uint8_t riff[kListHeaderSize];
    ByteWriter w(riff);
    w.Chunk(kRiff, 0);
    w.U32(kAvi);
    HRESULT hr = WriteAt(0, riff, sizeof riff);
    if (SUCCEEDED(hr)) hr = WriteHeaders();
    if (SUCCEEDED(hr)) hr = BeginRiff();
    if (FAILED(hr))
        throw ToolError(ExitCode::OutputUnwritable, L"cannot write the headers of " + m_name + L": " + DescribeResult(hr));
}

HRESULT AviWriter::WriteAt(uint64_t offset, const void* bytes, uint32_t size)
{
    // Under Wine a write at an OVERLAPPED offset costs a wineserver round
    // trip (about 30 us); moving the file pointer costs none, and frames
    // follow each other without moving it.
    if (offset != m_pointer) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) return HRESULT_FROM_WIN32(GetLastError());
        m_pointer = offset;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(m_file, bytes, size, &written, nullptr);
    m_pointer += written;
    if (!ok) return HRESULT_FROM_WIN32(GetLastError());
    // A write that stops short has run out of room.
    if (written != size) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    return S_OK;
}

HRESULT AviWriter::WriteFrame(const BYTE* bytes, LONG length)
{
    if (FAILED(m_failure)) return m_failure;
    // A write that failed on its way to the disk fails this one.
    if (m_flush && FAILED(m_failure = m_flush->Failure())) return m_failure;
    if (length != m_cbFrame) return E_INVALIDARG;
    const uint32_t size = static_cast<uint32_t>(length);
    const uint64_t chunk = kChunkHeaderSize + uint64_t{size};
    if (m_riff.frames > 0) {
        // What the RIFF would hold with this frame, its indexes included.
        const uint32_t frames = m_riff.frames + 1;
        uint64_t riff_bytes = m_end + chunk - m_riff.start + kChunkHeaderSize + kStandardIndexHeaderSize +
                              uint64_t{kStandardIndexEntrySize} * frames;
        if (m_riff.start == 0) riff_bytes += kChunkHeaderSize + uint64_t{kIndexEntrySize} * frames;
        if (frames > m_limits.riff_frames || riff_bytes > m_limits.riff_bytes) {
            HRESULT hr = EndRiff();
            if (SUCCEEDED(hr)) hr = BeginRiff();
            if (FAILED(hr)) return m_failure = hr;
        }
    }

    uint8_t header[kChunkHeaderSize];
    WriteU32(header, kFrameChunkId);
    WriteU32(header + 4, size);
    HRESULT hr = WriteAt(m_end, header, sizeof header);
    if (SUCCEEDED(hr)) hr = WriteAt(m_end + kChunkHeaderSize, bytes, size);
    if (FAILED(hr)) return m_failure = hr;

    const uint32_t n = m_riff.frames;
    uint8_t* entry = m_StandardIndex.data() + kChunkHeaderSize + kStandardIndexHeaderSize +
                     size_t{kStandardIndexEntrySize} * n;
    WriteU32(entry, static_cast<uint32_t>(m_end + kChunkHeaderSize - m_riff.movi));
    WriteU32(entry + 4, size);
    if (m_riff.start == 0) {
        // idx1 counts from the movi list's 'movi' code to each chunk's header.
        uint8_t* legacy = m_LegacyIndex.data() + kChunkHeaderSize + size_t{kIndexEntrySize} * n;
        WriteU32(legacy, kFrameChunkId);
        WriteU32(legacy + 4, kKeyFrame);
        WriteU32(legacy + 8, static_cast<uint32_t>(m_end - (m_riff.movi + kChunkHeaderSize)));
        WriteU32(legacy + 12, size);
    }
    m_end += chunk;
    ++m_riff.frames;
    InterlockedIncrement(&m_frames);
    if (m_flush) m_flush->Written(m_end);
    return S_OK;
}

HRESULT AviWriter::BeginRiff()
{
    uint8_t lists[2 * kListHeaderSize];
    ByteWriter w(lists);
    if (m_end == 0) {
        // The first RIFF: its header is written; the movi list follows the header room.
        m_riff.start = 0;
        m_end = kMoviOffset;
        w.List(0, kMovi);
        m_riff.movi = m_end;
        m_riff.frames = 0;
        HRESULT hr = WriteAt(m_end, lists, kListHeaderSize);
        if (SUCCEEDED(hr)) m_end += kListHeaderSize;
        return hr;
    }
    if (m_SuperIndex.size() >= size_t{kSuperIndexEntrySize} * kSuperIndexEntries)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    w.Chunk(kRiff, 0);
    w.U32(kAvix);
    w.List(0, kMovi);
    HRESULT hr = WriteAt(m_end, lists, sizeof lists);
    if (FAILED(hr)) return hr;
    m_riff.start = m_end;
    m_riff.movi = m_end + kListHeaderSize;
    m_riff.frames = 0;
    m_end += sizeof lists;
    return S_OK;
}

HRESULT AviWriter::EndRiff()
{
    const uint32_t n = m_riff.frames;
    uint8_t size_field[4];
    HRESULT hr = S_OK;
    if (n > 0) {
        const uint32_t index_size = kStandardIndexHeaderSize + kStandardIndexEntrySize * n;
        ByteWriter w(m_StandardIndex.data());
        w.Chunk(kStandardIndexId, index_size);
        w.U16(2);  // longs per entry
        w.U16(static_cast<uint16_t>(kIndexOfChunks) << 8);  // sub type 0, type: index of chunks
        w.U32(n);
        w.U32(kFrameChunkId);
        w.U64(m_riff.movi);  // every entry's offset counts from here
        w.U32(0);
        hr = WriteAt(m_end, m_StandardIndex.data(), kChunkHeaderSize + index_size);
        if (FAILED(hr)) return hr;
        uint8_t entry[kSuperIndexEntrySize];
        ByteWriter e(entry);
        e.U64(m_end);
        e.U32(kChunkHeaderSize + index_size);
        e.U32(n);  // duration, in frames
        m_SuperIndex.insert(m_SuperIndex.end(), entry, entry + sizeof entry);
        m_end += kChunkHeaderSize + index_size;
    }
    WriteU32(size_field, static_cast<uint32_t>(m_end - m_riff.movi - kChunkHeaderSize));
    hr = WriteAt(m_riff.movi + 4, size_field, sizeof size_field);
    if (FAILED(hr)) return hr;
    if (m_riff.start == 0) {
        const uint32_t legacy_size = kIndexEntrySize * n;
        WriteU32(m_LegacyIndex.data(), kIdx1);
        WriteU32(m_LegacyIndex.data() + 4, legacy_size);
        hr = WriteAt(m_end, m_LegacyIndex.data(), kChunkHeaderSize + legacy_size);
        if (FAILED(hr)) return hr;
        m_end += kChunkHeaderSize + legacy_size;
        m_cFirstRiffFrames = n;
    }
    WriteU32(size_field, static_cast<uint32_t>(m_end - m_riff.start - kChunkHeaderSize));
    hr = WriteAt(m_riff.start + 4, size_field, sizeof size_field);
    if (SUCCEEDED(hr)) m_riffs.push_back(m_riff);
    return hr;
}

HRESULT AviWriter::WriteHeaders()
{
    // The whole header room, from hdrl to the movi list: about 17 KiB.
    std::vector<uint8_t> headers(kMoviOffset - kHdrlOffset, 0);
    ByteWriter w(headers.data());
    const uint32_t width = static_cast<uint32_t>(m_format.biWidth);
    const uint32_t rows = static_cast<uint32_t>(m_format.biHeight < 0 ? -m_format.biHeight : m_format.biHeight);
    const uint32_t frames = static_cast<uint32_t>(m_frames);
    const uint32_t frame_bytes = static_cast<uint32_t>(m_cbFrame);
    const uint32_t rate = std::max<uint32_t>(m_rate.rate, 1), scale = std::max<uint32_t>(m_rate.scale, 1);

    w.List(kMoviOffset - kHdrlOffset - kChunkHeaderSize, kHdrl);
    w.Chunk(kAvih, kMainHeaderSize);
    w.U32(Saturated(static_cast<uint64_t>(RoundedQuotient(int64_t{1000000} * scale, rate))));
    w.U32(Saturated(uint64_t{frame_bytes} * rate / scale));
    w.U32(0);                                 // padding granularity
    w.U32(kHasIndex | kTrustChunkType);
    w.U32(m_cFirstRiffFrames);               // legacy readers see the first RIFF's frames
    w.U32(0);                                 // initial frames
    w.U32(1);                                 // streams
    w.U32(frame_bytes);                       // suggested buffer size
    w.U32(width);
    w.U32(rows);
    w.Zeros(16);

    w.List(kOdmlOffset - kStrlOffset - kChunkHeaderSize, kStrl);
    w.Chunk(kStrh, kStreamHeaderSize);
    w.U32(kVids);
    w.U32(kDib);
    w.U32(0);                                 // flags
    w.U32(0);                                 // priority, language
    w.U32(0);                                 // initial frames
    w.U32(scale);
    w.U32(rate);
    w.U32(0);                                 // start
    w.U32(frames);                            // length: every frame of every RIFF
    w.U32(frame_bytes);                       // suggested buffer size
    w.U32(0);                                 // quality
    w.U32(0);                                 // sample size
    w.U16(0);                                 // rcFrame: left, top, right, bottom
    w.U16(0);
    w.U16(static_cast<uint16_t>(Coordinate(m_format.biWidth)));
    w.U16(static_cast<uint16_t>(Coordinate(static_cast<LONG>(rows))));

    w.Chunk(kStrf, kBitmapHeaderSize);
    w.U32(kBitmapHeaderSize);
    w.U32(width);
    w.U32(static_cast<uint32_t>(m_format.biHeight));  // its sign keeps the row order
    w.U16(1);
    w.U16(24);
    w.U32(0);                                 // BI_RGB
    w.U32(frame_bytes);
    w.U32(static_cast<uint32_t>(m_format.biXPelsPerMeter));
    w.U32(static_cast<uint32_t>(m_format.biYPelsPerMeter));
    w.U32(0);
    w.U32(0);

    w.Chunk(kIndx, kIndxSize);
    w.U16(4);  // longs per entry
    w.U16(static_cast<uint16_t>(kIndexOfIndexes) << 8);
    w.U32(static_cast<uint32_t>(m_SuperIndex.size() / kSuperIndexEntrySize));
    w.U32(kFrameChunkId);
    w.Zeros(12);
    w.Bytes(m_SuperIndex.data(), static_cast<uint32_t>(m_SuperIndex.size()));
    w.Zeros(static_cast<uint32_t>(kSuperIndexEntrySize * kSuperIndexEntries - m_SuperIndex.size()));

    w.List(4 + kChunkHeaderSize + kExtendedHeaderSize, kOdml);
    w.Chunk(kDmlh, kExtendedHeaderSize);
    w.U32(frames);
    return WriteAt(kHdrlOffset, headers.data(), static_cast<uint32_t>(headers.size()));
}

std::wstring AviWriter::Explain(HRESULT hr) const
{
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE))
        return L"it would pass the " + std::to_wstring(kSuperIndexEntries) +
               L" RIFFs of 1 GiB an AVI file of this writer holds (write .mkv to have ffmpeg encode it, or - for "
               L"raw frames)";
    return DescribeResult(hr);
}

void AviWriter::Finish()
{
    if (m_flush) {
        m_flush->Stop();
        if (FAILED(m_flush->Failure()))
            throw ToolError(ExitCode::OutputUnwritable,
                            L"cannot write " + m_name + L" to the disk: " + DescribeResult(m_flush->Failure()));
    }
    HRESULT hr = m_failure;
    if (SUCCEEDED(hr)) hr = EndRiff();
    if (SUCCEEDED(hr)) hr = WriteHeaders();
    if (FAILED(hr))
        throw ToolError(ExitCode::OutputUnwritable, L"cannot write the indexes and headers of " + m_name + L": " +
                                                        Explain(hr));
    // Nothing more goes into a finished file.
    m_failure = E_UNEXPECTED;
    if (m_flush && !FlushFileBuffers(m_file))
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot write " + m_name + L" to the disk: " + DescribeLastError(GetLastError()));
    Check();
}

void AviWriter::Check()
{
    const std::wstring failed = L"the file written for " + m_name + L" does not hold every frame: ";
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(m_file, &size)) throw ToolError(ExitCode::OutputUnwritable, failed + DescribeLastError(GetLastError()));
    if (static_cast<uint64_t>(size.QuadPart) != m_end)
        throw ToolError(ExitCode::OutputUnwritable, failed + std::to_wstring(size.QuadPart) + L" bytes instead of " +
                                                        std::to_wstring(m_end) + L" (is the disk full?)");

    // Read back what says how many frames there are: the headers, each
    // RIFF's header, the first RIFF's idx1 and the last RIFF's standard index
    // and last frame's chunk header.
    auto read_at = [&](uint64_t offset, uint8_t* bytes, DWORD count) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        return ReadFile(m_file, bytes, count, &read, &at) && read == count;
    };
    const uint32_t frames = static_cast<uint32_t>(m_frames);
    std::vector<uint8_t> headers(kMoviOffset);
    bool intact = read_at(0, headers.data(), kMoviOffset);
    const uint32_t total_frames = ReadU32(headers.data() + kHdrlOffset + kListHeaderSize + kChunkHeaderSize + 16);
    const uint32_t stream_length =
        ReadU32(headers.data() + kStrlOffset + kListHeaderSize + kChunkHeaderSize + 32);  // strh dwLength
    const uint32_t riffs_indexed = ReadU32(headers.data() + kIndxOffset + kChunkHeaderSize + 4);
    const uint32_t odml_frames = ReadU32(headers.data() + kOdmlOffset + kListHeaderSize + kChunkHeaderSize);
    intact = intact && total_frames == m_cFirstRiffFrames && stream_length == frames && odml_frames == frames &&
             riffs_indexed == m_SuperIndex.size() / kSuperIndexEntrySize;
    uint64_t counted = 0;
    for (size_t i = 0; intact && i < m_riffs.size(); ++i) {
        const Riff& riff = m_riffs[i];
        const uint64_t riff_end = i + 1 < m_riffs.size() ? m_riffs[i + 1].start : m_end;
        uint8_t header[2 * kListHeaderSize];
        intact = read_at(riff.start, header, sizeof header) && ReadU32(header) == kRiff &&
                 ReadU32(header + 4) == riff_end - riff.start - kChunkHeaderSize &&
                 ReadU32(header + 8) == (i == 0 ? kAvi : kAvix);
        counted += riff.frames;
    }
    if (intact && frames > 0) {
        // The last RIFF: its standard index ends its movi list, with one entry a frame.
        const Riff& last = m_riffs.back();
        const uint64_t index_at = m_SuperIndex.size() >= kSuperIndexEntrySize
                                      ? ReadU64(m_SuperIndex.data() + m_SuperIndex.size() - kSuperIndexEntrySize)
                                      : 0;
        uint8_t index[kChunkHeaderSize + kStandardIndexHeaderSize];
        intact = read_at(index_at, index, sizeof index) && ReadU32(index) == kStandardIndexId &&
                 ReadU32(index + kChunkHeaderSize + 4) == last.frames;
        uint8_t entry[kStandardIndexEntrySize], chunk[kChunkHeaderSize];
        const uint64_t last_entry = index_at + sizeof index + uint64_t{kStandardIndexEntrySize} * (last.frames - 1);
        intact = intact && read_at(last_entry, entry, sizeof entry) &&
                 read_at(last.movi + ReadU32(entry) - kChunkHeaderSize, chunk, sizeof chunk) &&
                 ReadU32(chunk) == kFrameChunkId && ReadU32(chunk + 4) == static_cast<uint32_t>(m_cbFrame);
    }
    if (intact) {
        uint8_t legacy[kChunkHeaderSize];
        const Riff& first = m_riffs.front();
        const uint64_t legacy_at = (m_riffs.size() > 1 ? m_riffs[1].start : m_end) - kChunkHeaderSize -
                                   uint64_t{kIndexEntrySize} * m_cFirstRiffFrames;
        intact = read_at(legacy_at, legacy, sizeof legacy) && ReadU32(legacy) == kIdx1 &&
                 ReadU32(legacy + 4) == kIndexEntrySize * first.frames;
    }
    if (!intact || counted != frames)
        throw ToolError(ExitCode::OutputUnwritable,
                        failed + L"its headers and indexes read back do not say " + std::to_wstring(frames) + L" frames");
}

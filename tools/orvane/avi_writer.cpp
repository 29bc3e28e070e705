/*
 * The AVI output file and the frame rate, see avi_writer.h.
 */
#include "avi_writer.h"

#include "tool_error.h"

#include <cstring>
#include <initializer_list>
#include <numeric>
#include <vector>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100 ns units

// round(a / b) for a, b > 0.
int64_t RoundedQuotient(int64_t a, int64_t b) { return (a + b / 2) / b; }

// The fixed part of the file, in bytes.
constexpr uint32_t kAvihBytes = 56, kStrhBytes = 56, kStrfBytes = 40;
constexpr uint32_t kHdrlPayload = 4 + (8 + kAvihBytes) + 12 + (8 + kStrhBytes) + (8 + kStrfBytes);
constexpr uint32_t kMoviListOffset = 12 + 8 + kHdrlPayload;  // where LIST 'movi' starts
constexpr uint32_t kFirstChunkOffset = kMoviListOffset + 12;  // where the first '00db' starts
constexpr uint32_t kIndexEntryBytes = 16;
constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kHasIndex = 0x10;  // AVIF_HASINDEX
constexpr uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME
constexpr uint64_t kMostRiffBytes = 0xFFFFFFFFull;  // an AVI file's RIFF size is 32 bits

constexpr uint32_t FourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// Little-endian fields appended to a byte buffer.
class Bytes {
public:
    void U32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void U16(uint16_t value)
    {
        m_bytes.push_back(static_cast<uint8_t>(value));
        m_bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

uint32_t ReadU32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }

uint64_t ChunkStride(LONG frame_bytes) { return kChunkHeaderBytes + static_cast<uint64_t>(frame_bytes); }

// The size of the whole file holding `frames` frames.
uint64_t FileBytes(uint64_t frames, LONG frame_bytes)
{
    return kFirstChunkOffset + frames * ChunkStride(frame_bytes) + kChunkHeaderBytes + frames * kIndexEntryBytes;
}

}  // namespace

FrameRate FrameRateFromDuration(int64_t avg_time_per_frame)
{
    FrameRate result;
    if (avg_time_per_frame <= 0) return result;
    for (int64_t scale : {1, 1001}) {
        int64_t rate = RoundedQuotient(kUnitsPerSecond * scale, avg_time_per_frame);
        // Sources round or truncate the duration: either way it is within one unit.
        int64_t error = RoundedQuotient(kUnitsPerSecond * scale, rate > 0 ? rate : 1) - avg_time_per_frame;
        if (rate > 0 && rate <= 0xFFFFFFFF && error >= -1 && error <= 1) {
            result.rate = static_cast<uint32_t>(rate);
            result.scale = static_cast<uint32_t>(scale);
            return result;
        }
    }
    int64_t divisor = std::gcd(kUnitsPerSecond, avg_time_per_frame);
    int64_t scale = avg_time_per_frame / divisor;
    if (scale > 0xFFFFFFFF) return result;  // too long a frame for the AVI header: keep the default
    result.rate = static_cast<uint32_t>(kUnitsPerSecond / divisor);
    result.scale = static_cast<uint32_t>(scale);
    return result;
}

AviWriter::AviWriter(HANDLE file, const std::wstring& name, const BITMAPINFOHEADER& format, FrameRate rate)
    : m_file(file), m_name(name), m_format(format), m_rate(rate), m_frame_bytes(static_cast<LONG>(format.biSizeImage))
{
    // Headers for no frames now, the real ones at Finish: a reader of an
    // unfinished file sees a valid, empty one.
    WriteHeaders(0);
}

HRESULT AviWriter::Write(const void* bytes, DWORD size)
{
    DWORD written = 0;
    if (!WriteFile(m_file, bytes, size, &written, nullptr)) return HRESULT_FROM_WIN32(GetLastError());
    // A short write is how a full disk first shows.
    if (written != size) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    return S_OK;
}

HRESULT AviWriter::WriteFrame(const BYTE* bytes, LONG length)
{
    if (length != m_frame_bytes) return E_INVALIDARG;
    if (FileBytes(static_cast<uint64_t>(m_frames) + 1, m_frame_bytes) - 8 > kMostRiffBytes)
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    const uint32_t header[2] = {FourCC("00db"), static_cast<uint32_t>(length)};
    HRESULT hr = Write(header, sizeof header);
    if (SUCCEEDED(hr)) hr = Write(bytes, static_cast<DWORD>(length));
    if (SUCCEEDED(hr)) InterlockedIncrement(&m_frames);
    return hr;
}

std::wstring AviWriter::Explain(HRESULT hr) const
{
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE))
        return L"it would pass 4 GB, all an AVI file holds (write .mkv to have ffmpeg encode it, or - for raw frames)";
    return DescribeResult(hr);
}

void AviWriter::WriteHeaders(uint32_t frames)
{
    const uint32_t width = static_cast<uint32_t>(m_format.biWidth);
    const uint32_t height = static_cast<uint32_t>(m_format.biHeight < 0 ? -m_format.biHeight : m_format.biHeight);
    const uint64_t file_bytes = FileBytes(frames, m_frame_bytes);
    const uint32_t frame_bytes = static_cast<uint32_t>(m_frame_bytes);

    Bytes out;
    out.U32(FourCC("RIFF"));
    out.U32(static_cast<uint32_t>(file_bytes - 8));
    out.U32(FourCC("AVI "));
    out.U32(FourCC("LIST"));
    out.U32(kHdrlPayload);
    out.U32(FourCC("hdrl"));

    out.U32(FourCC("avih"));
    out.U32(kAvihBytes);
    out.U32(static_cast<uint32_t>(RoundedQuotient(1000000ll * m_rate.scale, m_rate.rate)));  // dwMicroSecPerFrame
    out.U32(static_cast<uint32_t>(
        static_cast<uint64_t>(frame_bytes) * m_rate.rate / m_rate.scale > 0xFFFFFFFFull
            ? 0xFFFFFFFFu
            : static_cast<uint64_t>(frame_bytes) * m_rate.rate / m_rate.scale));  // dwMaxBytesPerSec
    out.U32(0);             // dwPaddingGranularity
    out.U32(kHasIndex);     // dwFlags
    out.U32(frames);        // dwTotalFrames
    out.U32(0);             // dwInitialFrames
    out.U32(1);             // dwStreams
    out.U32(frame_bytes);   // dwSuggestedBufferSize
    out.U32(width);
    out.U32(height);
    for (int i = 0; i < 4; ++i) out.U32(0);  // dwReserved

    out.U32(FourCC("LIST"));
    out.U32(4 + (8 + kStrhBytes) + (8 + kStrfBytes));
    out.U32(FourCC("strl"));
    out.U32(FourCC("strh"));
    out.U32(kStrhBytes);
    out.U32(FourCC("vids"));
    out.U32(FourCC("DIB "));
    out.U32(0);  // dwFlags
    out.U16(0);  // wPriority
    out.U16(0);  // wLanguage
    out.U32(0);  // dwInitialFrames
    out.U32(m_rate.scale);
    out.U32(m_rate.rate);
    out.U32(0);  // dwStart
    out.U32(frames);
    out.U32(frame_bytes);  // dwSuggestedBufferSize
    out.U32(0xFFFFFFFF);   // dwQuality: the default
    out.U32(0);            // dwSampleSize: one frame a chunk
    out.U16(0);
    out.U16(0);
    out.U16(static_cast<uint16_t>(width));
    out.U16(static_cast<uint16_t>(height));

    out.U32(FourCC("strf"));
    out.U32(kStrfBytes);
    out.U32(kStrfBytes);  // biSize
    out.U32(static_cast<uint32_t>(m_format.biWidth));
    out.U32(static_cast<uint32_t>(m_format.biHeight));
    out.U16(1);   // biPlanes
    out.U16(24);  // biBitCount
    out.U32(0);   // BI_RGB
    out.U32(frame_bytes);
    for (int i = 0; i < 4; ++i) out.U32(0);  // resolution, colours

    out.U32(FourCC("LIST"));
    out.U32(static_cast<uint32_t>(4 + frames * ChunkStride(m_frame_bytes)));
    out.U32(FourCC("movi"));

    LARGE_INTEGER start = {};
    HRESULT hr = SetFilePointerEx(m_file, start, nullptr, FILE_BEGIN) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(hr)) hr = Write(out.Data().data(), static_cast<DWORD>(out.Data().size()));
    if (FAILED(hr))
        throw ToolError(ExitCode::OutputUnwritable, L"cannot write the headers of " + m_name + L": " + DescribeResult(hr));
}

void AviWriter::Finish()
{
    const uint32_t frames = static_cast<uint32_t>(m_frames);
    LARGE_INTEGER end = {};
    end.QuadPart = static_cast<LONGLONG>(kFirstChunkOffset + frames * ChunkStride(m_frame_bytes));
    HRESULT hr = SetFilePointerEx(m_file, end, nullptr, FILE_BEGIN) ? S_OK : HRESULT_FROM_WIN32(GetLastError());

    // The index follows from the frame size alone, so it is made here, a
    // block at a time, instead of growing a list while frames are written.
    const uint32_t index_header[2] = {FourCC("idx1"), frames * kIndexEntryBytes};
    if (SUCCEEDED(hr)) hr = Write(index_header, sizeof index_header);
    std::vector<uint32_t> block;
    block.reserve(4 * 4096);
    for (uint32_t frame = 0; frame < frames && SUCCEEDED(hr);) {
        block.clear();
        for (; frame < frames && block.size() < block.capacity(); ++frame) {
            block.push_back(FourCC("00db"));
            block.push_back(kKeyFrame);
            block.push_back(static_cast<uint32_t>(4 + frame * ChunkStride(m_frame_bytes)));  // from 'movi'
            block.push_back(static_cast<uint32_t>(m_frame_bytes));
        }
        hr = Write(block.data(), static_cast<DWORD>(block.size() * sizeof(uint32_t)));
    }
    if (FAILED(hr))
        throw ToolError(ExitCode::OutputUnwritable, L"cannot write the index of " + m_name + L": " + DescribeResult(hr));
    WriteHeaders(frames);
    if (!FlushFileBuffers(m_file))
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot write " + m_name + L" to the disk: " + DescribeLastError(GetLastError()));
    Check(frames);
}

void AviWriter::Check(uint32_t frames)
{
    const std::wstring failed = L"the file written for " + m_name + L" does not hold every frame: ";
    LARGE_INTEGER size = {};
    const uint64_t expected = FileBytes(frames, m_frame_bytes);
    if (!GetFileSizeEx(m_file, &size))
        throw ToolError(ExitCode::OutputUnwritable, failed + DescribeLastError(GetLastError()));
    if (static_cast<uint64_t>(size.QuadPart) != expected)
        throw ToolError(ExitCode::OutputUnwritable,
                        failed + std::to_wstring(size.QuadPart) + L" bytes instead of " + std::to_wstring(expected) +
                            L" (is the disk full?)");

    // Read back what says how many frames there are, and the last frame's
    // and the index's chunk headers where they must be.
    auto read_at = [&](uint64_t offset, uint8_t* bytes, DWORD count) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        return ReadFile(m_file, bytes, count, &read, &at) && read == count;
    };
    uint8_t headers[kFirstChunkOffset];
    uint8_t last_chunk[kChunkHeaderBytes], index[kChunkHeaderBytes], last_entry[kIndexEntryBytes];
    const uint64_t index_offset = kFirstChunkOffset + frames * ChunkStride(m_frame_bytes);
    bool read = read_at(0, headers, sizeof headers) && read_at(index_offset, index, sizeof index);
    if (read && frames > 0)
        read = read_at(index_offset - ChunkStride(m_frame_bytes), last_chunk, sizeof last_chunk) &&
               read_at(index_offset + kChunkHeaderBytes + (frames - 1) * kIndexEntryBytes, last_entry,
                       sizeof last_entry);
    if (!read) throw ToolError(ExitCode::OutputUnwritable, failed + L"it cannot be read back");

    const uint32_t total_frames = ReadU32(headers + 12 + 12 + 8 + 16);        // avih dwTotalFrames
    const uint32_t stream_length = ReadU32(headers + 12 + 12 + 64 + 12 + 8 + 32);  // strh dwLength
    bool intact = ReadU32(headers) == FourCC("RIFF") && ReadU32(headers + 4) == expected - 8 &&
                 total_frames == frames && stream_length == frames && ReadU32(index) == FourCC("idx1") &&
                 ReadU32(index + 4) == frames * kIndexEntryBytes;
    if (intact && frames > 0)
        intact = ReadU32(last_chunk) == FourCC("00db") && ReadU32(last_chunk + 4) == static_cast<uint32_t>(m_frame_bytes) &&
                ReadU32(last_entry + 8) == 4 + (frames - 1) * ChunkStride(m_frame_bytes);
    if (!intact)
        throw ToolError(ExitCode::OutputUnwritable,
                        failed + L"its headers read back say " + std::to_wstring(total_frames) + L" frames, not " +
                            std::to_wstring(frames));
}

/*
 * AviWriter: an uncompressed RGB24 AVI file, one key frame per video frame,
 * written with plain file writes: each frame goes out in one write from the
 * caller's buffer (the platform's AVIFile API cuts every frame into 8 KiB
 * writes, each after a seek, which costs more than the frame path itself on
 * a disk file).
 *
 * Files past 1 GiB follow OpenDML, as other AVI writers do: the first RIFF
 * 'AVI ' holds the headers, up to 1 GiB of frames and the legacy idx1 index
 * of those frames; each further 1 GiB of frames goes into a RIFF 'AVIX'.
 * Every RIFF's frames are also listed by a standard index ('ix00', at the end
 * of its movi list) and those by the super index in the stream header, so
 * OpenDML readers find every frame and older readers the first RIFF's.
 *
 * Opening creates the file, which must not exist; it is complete once Close()
 * succeeds, which writes the indexes and the headers. A failed write
 * (a full disk included) is reported by WriteFrame, or by Close for the
 * last pieces, never swallowed; after one, every later call fails too.
 *
 * WriteFrame is called on the graph's streaming thread while the main thread
 * only reads FramesWritten; nothing else is shared.
 */
#ifndef ORVANE_TOOLS_ORVANE_AVI_WRITER_H
#define ORVANE_TOOLS_ORVANE_AVI_WRITER_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The frame rate of the AVI stream (dwRate / dwScale frames per second) for
// a DirectShow frame duration (AvgTimePerFrame, 100 ns units), which is
// rounded: 25 fps comes as 400000, NTSC's 30000/1001 as 333667.
struct FrameRate {
    uint32_t rate = 25;
    uint32_t scale = 1;
};

// Whole rates (n/1) and NTSC rates (n*1000/1001) come back exactly when the
// duration is theirs rounded or truncated to 100 ns; any other duration d as 10^7/d reduced.
// A duration of 0 or less (unknown) gives 25 fps.
FrameRate FrameRateFromDuration(int64_t avg_time_per_frame);

// How much goes into one RIFF: the usual 1 GiB, and at most so many frames,
// which bounds the memory of its indexes (16 + 8 bytes a frame). Tests make
// files of many RIFFs with smaller limits.
struct AviLimits {
    uint64_t riff_bytes = uint64_t{1} << 30;
    uint32_t riff_frames = 1u << 16;
};

class AviWriter {
public:
    // Creates path (a name nobody uses: ToolError(OutputUnwritable) when a
    // file is there) for an RGB24 stream of frames in `format` (BI_RGB, 24
    // bits; biSizeImage the bytes of one frame). ToolError(OutputUnwritable).
    AviWriter(const std::wstring& path, const BITMAPINFOHEADER& format, FrameRate rate, AviLimits limits = {});
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;
    ~AviWriter();

    // Appends one frame of exactly FrameBytes() bytes. S_OK, E_INVALIDARG for
    // another length, or the failed write's error (HRESULT_FROM_WIN32(ERROR_DISK_FULL)
    // for a write that stopped short); allocates nothing.
    HRESULT WriteFrame(const void* bytes, LONG length);

    LONG FrameBytes() const { return m_frame_bytes; }
    LONG FramesWritten() const { return m_frames; }

    // Writes the indexes and headers and closes the file. ToolError(OutputUnwritable)
    // when any of it fails, or when a frame's write failed before.
    void Close();

private:
    // Each RIFF's frames, for its standard index and (the first RIFF) idx1.
    struct Riff {
        uint64_t start = 0;      // the 'RIFF' code
        uint64_t movi = 0;       // the movi list's 'LIST' code
        uint32_t frames = 0;
    };

    HRESULT WriteAt(uint64_t offset, const void* bytes, uint32_t size);
    // Starts RIFF 'AVIX' (or the first RIFF's movi list, after the headers' room).
    HRESULT BeginRiff();
    // Writes the current RIFF's standard index (and idx1 in the first) and its sizes.
    HRESULT EndRiff();
    HRESULT WriteHeaders();

    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::wstring m_path;
    BITMAPINFOHEADER m_format;
    FrameRate m_rate;
    AviLimits m_limits;
    LONG m_frame_bytes = 0;
    volatile LONG m_frames = 0;
    HRESULT m_failure = S_OK;  // the first failed write; every later call gives it
    uint64_t m_end = 0;        // where the next chunk goes
    uint64_t m_pointer = 0;    // the file pointer
    Riff m_riff;
    uint32_t m_first_riff_frames = 0;
    // Reserved once for a full RIFF, so no frame allocates.
    std::vector<uint8_t> m_standard_index;  // the current RIFF's 'ix00' chunk, built as frames arrive
    std::vector<uint8_t> m_legacy_index;    // the first RIFF's 'idx1' chunk
    std::vector<uint8_t> m_super_index;     // the 'indx' entries, one per RIFF
};

#endif

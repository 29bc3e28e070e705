/*
 * AviWriter: an uncompressed RGB24 AVI file written through the Video for
 * Windows AVIFile API (the platform's one working AVI writer under Wine),
 * one key frame per video frame. Opening creates or truncates the file;
 * the file is complete once Close() succeeds (the AVIFile API writes the
 * headers and the index on the last release).
 *
 * WriteFrame is called on the graph's streaming thread while the main thread
 * only reads FramesWritten; nothing else is shared.
 */
#ifndef ORVANE_TOOLS_ORVANE_AVI_WRITER_H
#define ORVANE_TOOLS_ORVANE_AVI_WRITER_H

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <string>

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

// AVIFileInit / AVIFileExit: one alive around every use of the API, inside
// the thread's COM initialisation (AVIFileInit initialises OLE).
class AviFileSession {
public:
    AviFileSession() { AVIFileInit(); }
    AviFileSession(const AviFileSession&) = delete;
    AviFileSession& operator=(const AviFileSession&) = delete;
    ~AviFileSession() { AVIFileExit(); }
};

class AviWriter {
public:
    // Opens path for writing an RGB24 stream of frames in `format` (BI_RGB,
    // 24 bits; biSizeImage the bytes of one frame). ToolError(OutputUnwritable).
    AviWriter(const std::wstring& path, const BITMAPINFOHEADER& format, FrameRate rate);
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;
    ~AviWriter();

    // Appends one frame of exactly FrameBytes() bytes. Returns the AVIFile result.
    HRESULT WriteFrame(const void* bytes, LONG length);

    LONG FrameBytes() const { return m_frame_bytes; }
    LONG FramesWritten() const { return m_frames; }

    // Writes the headers and index and closes the file.
    void Close();

private:
    PAVIFILE m_file = nullptr;
    PAVISTREAM m_stream = nullptr;
    LONG m_frame_bytes = 0;
    volatile LONG m_frames = 0;
};

#endif

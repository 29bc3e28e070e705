/*
 * AviWriter: an uncompressed RGB24 AVI file, one key frame per video frame,
 * written by the tool itself through a file handle: RIFF 'AVI ' { LIST
 * 'hdrl' { 'avih', LIST 'strl' { 'strh', 'strf' } }, LIST 'movi' { '00db'
 * per frame }, 'idx1' }. Writing it here (rather than through the AVIFile
 * API) lets every write be checked (AVIFile reports success on a full disk
 * under Wine), lets the file be held with a delete-on-close disposition
 * (output_file.h), and takes any file name (AVIFile fails on names outside
 * the ANSI code page under Wine).
 *
 * An AVI 1.0 file holds at most 4 GB (its RIFF size is 32 bits): a frame
 * that would pass that fails with ERROR_FILE_TOO_LARGE, in words that point
 * to an encoded OUTPUT.
 *
 * Finish writes the index and the headers and then reads the file back: its
 * size and its frame count must be those of every frame written, or the file
 * is reported unwritable and never becomes OUTPUT.
 *
 * WriteFrame is called on the graph's streaming thread while the main thread
 * only reads FramesWritten; Finish runs on the main thread once the graph
 * has stopped. Nothing else is shared.
 *
 * Also the frame rate of a stream, which every output states.
 */
#ifndef ORVANE_TOOLS_ORVANE_AVI_WRITER_H
#define ORVANE_TOOLS_ORVANE_AVI_WRITER_H

#include "frame_sink.h"

#include <windows.h>

#include <cstdint>
#include <string>

// The frame rate of a stream (rate / scale frames per second) for a
// DirectShow frame duration (AvgTimePerFrame, 100 ns units), which is
// rounded: 25 fps comes as 400000, NTSC's 30000/1001 as 333667.
struct FrameRate {
    uint32_t rate = 25;
    uint32_t scale = 1;
};

// Whole rates (n/1) and NTSC rates (n*1000/1001) come back exactly when the
// duration is theirs rounded or truncated to 100 ns; any other duration d as 10^7/d reduced.
// A duration of 0 or less (unknown) gives 25 fps.
FrameRate FrameRateFromDuration(int64_t avg_time_per_frame);

class AviWriter : public FrameOutput {
public:
    // Writes to `file` (new and empty, owned by the caller) an RGB24 stream
    // of frames in `format` (BI_RGB, 24 bits; biSizeImage the bytes of one
    // frame). `name` says in messages which file it is ("OUTPUT out.avi").
    AviWriter(HANDLE file, const std::wstring& name, const BITMAPINFOHEADER& format, FrameRate rate);
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Appends one frame of exactly FrameBytes() bytes.
    HRESULT WriteFrame(const BYTE* bytes, LONG length) override;
    std::wstring Name() const override { return m_name; }
    std::wstring Explain(HRESULT hr) const override;

    LONG FrameBytes() const { return m_frame_bytes; }
    LONG FramesWritten() const { return m_frames; }

    // Writes the index and the headers, then reads the file back to check
    // that it holds every frame written. ToolError(OutputUnwritable).
    void Finish();

private:
    HRESULT Write(const void* bytes, DWORD size);
    void WriteHeaders(uint32_t frames);
    void Check(uint32_t frames);

    HANDLE m_file;
    std::wstring m_name;
    BITMAPINFOHEADER m_format;
    FrameRate m_rate;
    LONG m_frame_bytes;
    volatile LONG m_frames = 0;
};

#endif

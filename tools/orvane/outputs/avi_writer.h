/*
 * AviWriter: an uncompressed RGB24 AVI file, one key frame per video frame,
 * written by the tool itself through a file handle, each frame in one write
 * straight from the sample's buffer. Writing it here (rather than through
 * the AVIFile API) lets every write be checked (AVIFile reports success on a
 * full disk under Wine), lets the file be held with a delete-on-close
 * disposition (output_file.h), takes any file name (AVIFile fails on names
 * outside the ANSI code page under Wine), and costs one write per frame
 * (AVIFile cuts a 1080p frame into 760 writes of 8 KiB, each after a seek).
 *
 * Files past 1 GiB follow OpenDML, as other AVI writers do, so an AVI
 * output is not held to AVI 1.0's 4 GB: the first RIFF 'AVI ' holds the
 * headers, up to 1 GiB of frames and the legacy idx1 index of those frames;
 * each further 1 GiB of frames goes into a RIFF 'AVIX'. Every RIFF's frames
 * are also listed by a standard index ('ix00', at the end of its movi list)
 * and those by the super index in the stream header, so OpenDML readers find
 * every frame and older readers the first RIFF's. The super index has room
 * for 1024 RIFFs (1 TiB); a frame past that fails with ERROR_FILE_TOO_LARGE.
 *
 * Finish writes the indexes and the headers, for a file that is to replace
 * another has the system write it to the disk (most of it is there by then:
 * EarlyFlush has flushed the frames as they came), and then reads back what
 * says how many frames there are: wrong counts or sizes, and any failed
 * write before, mean the file is reported unwritable and never becomes
 * OUTPUT. After a failed write every later one fails too. A new file is not
 * flushed: a crash before the system has written it loses nothing that was
 * there, and the flush would make the disk's speed the writer's.
 *
 * WriteFrame is called on one streaming thread while the main thread only
 * reads FramesWritten; Finish runs on the main thread once the graph has
 * stopped. Nothing else is shared.
 */
#ifndef ORVANE_TOOLS_ORVANE_OUTPUTS_AVI_WRITER_H
#define ORVANE_TOOLS_ORVANE_OUTPUTS_AVI_WRITER_H

#include "tools/orvane/outputs/early_flush.h"
#include "tools/orvane/outputs/frame_rate.h"
#include "tools/orvane/outputs/frame_sink.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How much goes into one RIFF: the usual 1 GiB, and at most so many frames,
// which bounds the memory of its indexes (16 + 8 bytes a frame). Tests make
// files of many RIFFs with smaller limits.
struct AviLimits {
    uint64_t riff_bytes = uint64_t{1} << 30;
    uint32_t riff_frames = 1u << 16;
};

class AviWriter : public FrameOutput {
public:
    // Writes to `file` (new and empty, owned by the caller, opened for
    // reading and writing) an RGB24 stream of frames in `format` (BI_RGB, 24
    // bits; biSizeImage the bytes of one frame). `name` says in messages
    // which file it is ("OUTPUT out.avi"); `to_disk`: Finish has the file
    // written to the disk (it is to replace a file). ToolError(OutputUnwritable).
    AviWriter(HANDLE file, const std::wstring& name, const BITMAPINFOHEADER& format, FrameRate rate, bool to_disk,
              AviLimits limits = {});
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Appends one frame of exactly FrameBytes() bytes: S_OK, E_INVALIDARG for
    // another length, or the failed write's error (HRESULT_FROM_WIN32(ERROR_DISK_FULL)
    // for a write that stopped short). Allocates nothing.
    HRESULT WriteFrame(const BYTE* bytes, LONG length) override;
    std::wstring Name() const override { return m_name; }
    std::wstring Explain(HRESULT hr) const override;

    LONG FrameBytes() const { return m_cbFrame; }
    LONG FramesWritten() const { return m_frames; }

    // Writes the indexes and the headers, with `to_disk` has them and every
    // frame written to the disk, then reads the file back to check that it
    // holds every frame written. ToolError(OutputUnwritable), also after a
    // failed WriteFrame.
    void Finish();

private:
    // One RIFF's place in the file and its frames.
    struct Riff {
        uint64_t start = 0;  // the 'RIFF' code
        uint64_t movi = 0;   // its movi list's 'LIST' code
        uint32_t frames = 0;
    };

    HRESULT WriteAt(uint64_t offset, const void* bytes, uint32_t size);
    // Starts the next RIFF 'AVIX' (or the first RIFF's movi list, after the headers' room).
    HRESULT BeginRiff();
    // Writes the current RIFF's standard index (and idx1 in the first) and its sizes.
    HRESULT EndRiff();
    HRESULT WriteHeaders();
    void Check();

    HANDLE m_file;
    std::wstring m_name;
    BITMAPINFOHEADER m_format;
    FrameRate m_rate;
    AviLimits m_limits;
    LONG m_cbFrame;
    volatile LONG m_frames = 0;
    HRESULT m_failure = S_OK;  // the first failed write; every later one gives it
    uint64_t m_end = 0;        // where the next chunk goes
    uint64_t m_pointer = 0;    // the file pointer
    Riff m_riff;
    uint32_t m_cFirstRiffFrames = 0;
    // Reserved once for a full RIFF, so no frame allocates.
    std::vector<uint8_t> m_StandardIndex;  // the current RIFF's 'ix00' chunk, built as frames arrive
    std::vector<uint8_t> m_LegacyIndex;    // the first RIFF's 'idx1' chunk
    std::vector<uint8_t> m_SuperIndex;     // the 'indx' entries, one per RIFF
    std::vector<Riff> m_riffs;              // every RIFF ended, for the check
    std::optional<EarlyFlush> m_flush;      // with to_disk; last: it stops before the rest goes
};

#endif

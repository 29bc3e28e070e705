/*
 * Encoder: ffmpeg making OUTPUT (.mp4, .mkv, .mov, .webm, any extension but
 * .avi) from the processed frames as they come, with INPUT's sound: copied
 * when the container takes it (a short trial copy says so), else encoded.
 * The frames stream to ffmpeg as raw BGR24 (frame_sink.h); nothing the size
 * of the raw video is ever written to disk. ffmpeg writes OUTPUT's temporary
 * file; once it ends well, the file's video frames are counted back
 * (ffprobe) before it may become OUTPUT.
 *
 * Which ffmpeg: ORVANE_FFMPEG (a Windows path, or under Wine a Unix path),
 * else ffmpeg.exe on PATH, else under Wine the Linux /usr/bin/ffmpeg or
 * /usr/local/bin/ffmpeg.
 *
 * How it is reached:
 *  - a Windows ffmpeg.exe reads the frames from an anonymous pipe on its
 *    standard input; it runs in a job object that ends it with orvane;
 *  - a Linux ffmpeg under Wine is started through Wine's support for Unix
 *    programs, which hands it none of our handles (its standard input is
 *    the terminal's, or /dev/null). It runs under a small sh script that
 *    makes a private folder (mode 700) in our temporary folder with a named
 *    pipe (mode 600) for the frames, reports ffmpeg's exit code and frame
 *    count in a status file, and removes the folder. Only the user can open
 *    the pipe: no port another local program could connect to.
 *
 * Threads: WriteBytes runs on the graph's streaming thread; everything else
 * on the main thread.
 */
#ifndef ORVANE_TOOLS_ORVANE_OUTPUTS_ENCODER_H
#define ORVANE_TOOLS_ORVANE_OUTPUTS_ENCODER_H

#include "tools/host/run_guard.h"
#include "tools/orvane/outputs/frame_rate.h"
#include "tools/orvane/outputs/frame_sink.h"
#include "tools/orvane/outputs/output_file.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

struct EncoderJob {
    std::wstring input;  // full path of INPUT, whose sound is kept
    bool input_has_audio = false;
    BITMAPINFOHEADER format = {};  // the frames, as the graph delivers them
    FrameRate rate;
    std::vector<std::wstring> options;  // the user's output options (after `--`)
};

class EncoderProgram;

class Encoder : public RawFrameStream {
public:
    // Finds ffmpeg and starts it writing OUTPUT's temporary file.
    // ToolError(EncoderFailed) when it is missing or does not start.
    Encoder(OutputFile* output, const EncoderJob& job);
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() override;

    std::wstring Name() const override { return L"ffmpeg"; }

    // Whether ffmpeg has ended already (before the stream did, it failed).
    bool Ended();

    // Ends the stream and waits for ffmpeg. ToolError(EncoderFailed, or
    // OutputUnwritable for a full disk or a file that does not read back
    // with every frame) unless it wrote all `frames` frames.
    void Finish(LONG frames);

    // Ends the stream after a failure and throws what ffmpeg said, or
    // `fallback` when it said nothing.
    [[noreturn]] void Fail(const ToolError& fallback);

protected:
    HRESULT WriteBytes(const void* bytes, DWORD size) override;

private:
    // After ffmpeg ended: whether it failed, by its exit code or its words
    // (it exits with 0 when a full disk stops its trailer).
    bool ProgramFailed();
    [[noreturn]] void ThrowProgramFailure(const std::wstring& what);
    static void EmergencyStop(void* encoder);

    OutputFile* m_output;
    std::wstring m_target;  // the temporary file as ffmpeg names it
    std::unique_ptr<EncoderProgram> m_program;
    std::unique_ptr<run_guard::EmergencyAction> m_emergency;  // goes before the program
};

#endif

/*
 * EffectInstance: one frei0r instance of orvane.so, the FreeFrame plug-in
 * its `plugin` parameter names run on every frame by a worker of its own.
 *
 * Parameters (frei0r's, by index, as ffmpeg sets them by position):
 *   0 plugin   the FreeFrame plug-in: a name or a path, found as
 *              `orvane apply --plugin` finds it; fixed once the worker runs
 *   1 params   Name=Value or Index=Value items as --param takes them,
 *              ';'-separated; a change takes effect from the next frame
 *   2..9       sliders 0..1 for the plug-in's parameters 0..7 by index. A
 *              slider takes effect once it is given a value other than the
 *              one it has (0 at first), from the next frame: hosts set every
 *              parameter they know of, to the value they read, whether or
 *              not the user touched it. A slider beyond the plug-in's
 *              parameters stands for nothing.
 *   10 width   the picture's width in pixels when the host's frames are
 *              wider, padded on the right (ffmpeg hands frei0r rows at its
 *              own stride, packed only where they fill a multiple of its
 *              alignment, so bin/orvane apply pads them to a multiple of 16
 *              pixels): the plug-in sees only that many columns, and the
 *              rest pass as they are. 0, the default, is the whole frame;
 *              anything but a whole number from 1 to the frame's width is
 *              a parameter failure. Fixed once the worker runs.
 *
 * On the first frame the instance takes the worker a front end started for
 * it, or starts its own (`bin/orvane worker`, see front_end.h), and tells
 * it the picture's size; each frame is packed into the frames file,
 * processed there and unpacked into the host's output (pixel_packing.h),
 * large frames by a few threads (row_team.h). A failure to start, a plug-in that crashes or does not
 * answer within the time limit, a worker that dies: one `orvane:` line on
 * stderr and one status record (status_channel.h), the worker gone, and
 * every later frame passes unprocessed; nothing is restarted.
 *
 * Time limit: ORVANE_TIMEOUT seconds (default 30; 0 for none) for a frame's
 * answer, and a minute more for the worker's start (a first run makes
 * orvane's Wine prefix). f0r_destruct closes the worker's input and waits a
 * few seconds for it to end before it kills it; a worker that ends there
 * with a failure of its own (the plug-in crashed or ended the process while
 * it was let go) fails the instance, before its end record.
 *
 * Threads: frei0r calls one instance from one thread at a time; instances
 * share nothing but the instance count and the status file.
 */
#ifndef ORVANE_FREI0R_EFFECT_INSTANCE_H
#define ORVANE_FREI0R_EFFECT_INSTANCE_H

#include <cstdint>
#include <memory>
#include <string>

#include "frames_memory.h"
#include "protocol/frame_protocol.h"
#include "row_team.h"
#include "worker_process.h"

namespace orvane_bridge {

constexpr int kPluginParameter = 0;
constexpr int kParamsParameter = 1;
constexpr int kFirstSlider = 2;
constexpr int kSliderCount = 8;
constexpr int kWidthParameter = kFirstSlider + kSliderCount;
constexpr int kParameterCount = kWidthParameter + 1;

class EffectInstance {
public:
    EffectInstance(uint32_t width, uint32_t height);
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;
    // Stops the worker (a failure there is recorded) and writes the end record.
    ~EffectInstance();

    // frei0r's parameter calls: a string parameter takes and gives a
    // char*, a slider and the width a double; other indexes are ignored.
    void SetString(int index, const char* value);
    const char* GetString(int index) const;
    void SetNumber(int index, double value);
    double GetNumber(int index) const;

    // One frame: `in` processed into `out` (the frame size's BGRA pixels each).
    void Update(double time, const uint32_t* in, uint32_t* out);

private:
    enum class State { NotStarted, Running, Failed };

    void Start();
    // Sends the parameter changes since the last frame; false after a failure.
    bool SendChanges();
    bool SendMessage(const orvane_protocol::Message& message);
    // The reply to the request just sent, or the failure it stands for.
    bool Expect(orvane_protocol::MessageType type, int milliseconds, const char* waitingFor);
    // The end of the stream: the worker lets the plug-in go (FF_DEINSTANTIATE)
    // and exits 0. A crash or an end of the process there fails the instance
    // as on a frame; a plug-in that does not let go in time is killed quietly,
    // since every frame has passed.
    void LetGo();
    void FailFromReply(const orvane_protocol::Message& failed);
    void FailFromEnd();
    void Fail(orvane_protocol::FailureKind kind, const std::string& call, const std::string& fault,
              const std::string& message, int exitCode);
    void PassThrough(const uint32_t* in, uint32_t* out) const;
    std::string PluginForMessages() const;

    const uint32_t m_width;  // of the host's frames
    const uint32_t m_height;
    double m_pictureWidth = 0.0;  // the width parameter, 0 for the whole frame
    std::string m_plugin;
    std::string m_params;
    std::string m_sentParams;
    double m_sliders[kSliderCount] = {};
    double m_sentSliders[kSliderCount] = {};

    State m_state = State::NotStarted;
    unsigned m_number = 0;  // in the status records; 0 until the worker is started
    uint64_t m_frames = 0;  // processed by the plug-in
    uint64_t m_sequence = 0;
    int m_frameLimit = -1;  // milliseconds, -1 for none
    orvane_protocol::FrameLayout m_layout;
    FramesMemory m_memory;
    std::unique_ptr<WorkerProcess> m_worker;
    std::unique_ptr<RowTeam> m_team;  // the conversions' threads, once the worker is up
    orvane_protocol::Message m_reply;
    uint8_t m_message[orvane_protocol::kHeaderBytes + orvane_protocol::kMaxPayload];
};

}  // namespace orvane_bridge

#endif

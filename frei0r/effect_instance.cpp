// One frei0r instance and its worker, see effect_instance.h.
#include "effect_instance.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "front_end.h"
#include "pixel_packing.h"
#include "status_channel.h"

namespace orvane_bridge {

namespace {

using orvane_protocol::FailureKind;
using orvane_protocol::Message;
using orvane_protocol::MessageType;

// Carries a host's frames to a worker process and back. The first Update calls Start, which checks
// the settings, makes the shared frames memory, gets a worker and waits for its Ready. Each frame
// then sends changed parameters, packs its rows into that memory, sends a Frame message and waits
// for the FrameDone with the same number before it unpacks. Failures end in Fail, which moves
// m_state to Failed for good, so later frames are copied through. The destructor lets a running
// worker go, stops it and writes the end record last.
constexpr int kDefaultTimeoutSeconds = 30;   // as orvane's --timeout
constexpr int kStartHeadroomMs = 60 * 1000;  // a first run makes the Wine prefix
constexpr int kEndGraceMs = 3000;            // for a worker told to end, before it is killed
constexpr int kExitFailed = 1;               // orvane's exit code for "the platform failed"
constexpr int kExitMissingPart = 127;        // bin/orvane's, for a part not there

// Atomic because different instances may start on different threads. Numbers begin at 1, which
// leaves 0 to mean an instance that never reached Start.
std::atomic<unsigned> g_instancesStarted{0};

// ORVANE_TIMEOUT's milliseconds, -1 for none.
int FrameLimit()
{
    const char* text = std::getenv("ORVANE_TIMEOUT");
    long seconds = kDefaultTimeoutSeconds;
    if (text && *text) {
        char* end = nullptr;
        const long given = std::strtol(text, &end, 10);
        // The whole text must be a number from 0 to 86400, or the default holds: "5" gives 5000 ms
        // and "0" gives -1, while "5s", "-3" and "90000" give 30000. The upper bound keeps the
        // milliseconds within an int, even with the start's headroom added.
        if (end && *end == '\0' && given >= 0 && given <= 24 * 3600) seconds = given;
    }
    return seconds == 0 ? -1 : static_cast<int>(seconds * 1000);
}

// frei0r's time in seconds as a sample's 100 ns units.
int64_t SampleTime(double seconds)
{
    const double units = seconds * 1e7;
    // A time that is not finite, or that comes near int64_t's limit of about 9.22e18 units,
    // becomes 0, since llround has no defined result outside its range. 0.04 s gives 400000.
    return std::isfinite(units) && std::fabs(units) < 9e18 ? std::llround(units) : 0;
}

// The worker's path of the plug-in in Linux form when it lies on Wine's Z: drive.
std::string LinuxPathOf(const std::string& windowsPath)
{
    if (windowsPath.size() < 3 || (windowsPath[0] != 'Z' && windowsPath[0] != 'z') || windowsPath[1] != ':' ||
        windowsPath[2] != '\\')
        return windowsPath;
    // Drops only the drive letter and colon, so Z:\fx\a.dll becomes /fx/a.dll.
    std::string path = windowsPath.substr(2);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// A Linux path as Wine's Z: drive shows it.
std::string WindowsPathOf(const std::string& linuxPath)
{
    std::string path = "Z:" + linuxPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A width as given: whole numbers without a fraction.
std::string WidthText(double width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", width);
    return text;
}

// Threads for the conversions of frames this size: one core moves a small
// frame faster than a team could be woken for it.
unsigned ConversionThreads(const orvane_protocol::FrameLayout& layout)
{
    constexpr unsigned kMostThreads = 4;            // the host's own threads want the cores too
    constexpr uint32_t kTeamImageBytes = 1u << 21;  // some 700,000 pixels
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, which max turns into one
    // thread. A 640 x 480 image of 921,600 bytes stays on one thread; 1920 x 1080 with 6,220,800
    // bytes takes up to four.
    return layout.imageBytes < kTeamImageBytes ? 1 : std::max(1u, std::min(kMostThreads, processors));
}

// The division loses nothing, as the limits passed here are whole seconds: 90000 gives "90 s".
std::string Seconds(int milliseconds)
{
    return std::to_string(milliseconds / 1000) + " s";
}

}  // namespace

EffectInstance::EffectInstance(uint32_t width, uint32_t height) : m_width(width), m_height(height) {}

// LetGo comes first because it may still record a failure. Stop runs before the members go, so the
// frames memory outlives the worker's use of it. An instance that never got a frame has number 0
// and writes no end record.
EffectInstance::~EffectInstance()
{
    if (m_state == State::Running) LetGo();
    if (m_worker) m_worker->Stop(kEndGraceMs);
    if (m_number != 0) WriteStatus(EndLine(m_number, getpid(), m_frames));
}

void EffectInstance::SetString(int index, const char* value)
{
    const std::string text = value ? value : "";
    if (index == kPluginParameter) m_plugin = text;
    if (index == kParamsParameter) m_params = text;
}

// The pointer is into the instance's own string and holds only until that parameter is set again
// or the instance is destroyed.
const char* EffectInstance::GetString(int index) const
{
    return index == kPluginParameter ? m_plugin.c_str() : index == kParamsParameter ? m_params.c_str() : "";
}

void EffectInstance::SetNumber(int index, double value)
{
    if (index == kWidthParameter) {
        // The layout is computed once from this value, so changes after the first frame are
        // dropped. Any double is stored here; Start judges it.
        if (m_state == State::NotStarted) m_pictureWidth = value;
        return;
    }
    const int slider = index - kFirstSlider;
    // NaN and infinities leave the old value. Finite values outside 0..1 are kept as given, so
    // GetNumber returns them, and are clamped only when sent.
    if (slider >= 0 && slider < kSliderCount && std::isfinite(value)) m_sliders[slider] = value;
}

double EffectInstance::GetNumber(int index) const
{
    if (index == kWidthParameter) return m_pictureWidth;
    const int slider = index - kFirstSlider;
    return slider >= 0 && slider < kSliderCount ? m_sliders[slider] : 0.0;
}

std::string EffectInstance::PluginForMessages() const
{
    return m_plugin.empty() ? std::string("(none)") : m_plugin;
}

void EffectInstance::Update(double time, const uint32_t* in, uint32_t* out)
{
    if (m_state == State::NotStarted) Start();
    // Covers both a Start that has just failed and a failure on an earlier frame, so the host gets
    // a picture either way.
    if (m_state != State::Running || !SendChanges()) return PassThrough(in, out);
    auto pack = [&](uint32_t first, uint32_t count) {
        PackRows(in, m_width, m_layout.width, m_height, first, count, m_memory.Bytes() + m_layout.inputOffset,
                 m_layout.stride);
    };
    // The input rows must all be in the shared memory before the Frame message goes out, because
    // the worker may read them as soon as it arrives.
    m_team->Run(m_height, pack);
    Message frame;
    frame.type = MessageType::Frame;
    frame.sequence = ++m_sequence;
    frame.time = SampleTime(time);
    // A worker gone by now shows in the reply that does not come.
    SendMessage(frame);
    if (!Expect(MessageType::FrameDone, m_frameLimit, "FF_PROCESSFRAME")) return PassThrough(in, out);
    // An undelivered frame is no failure: the state stays Running, the frame is not counted in
    // m_frames, and the next one is tried as usual.
    if (!m_reply.delivered) return PassThrough(in, out);
    auto unpack = [&](uint32_t first, uint32_t count) {
        UnpackRows(m_memory.Bytes() + m_layout.outputOffset, m_layout.stride, in, out, m_width, m_layout.width,
                   m_height, first, count);
    };
    // The input goes along with the worker's output because columns beyond the picture's width are
    // to pass as they are.
    m_team->Run(m_height, unpack);
    ++m_frames;
}

void EffectInstance::PassThrough(const uint32_t* in, uint32_t* out) const
{
    // A host may process in place, and memcpy must not be given overlapping buffers.
    if (in != out) std::memcpy(out, in, std::size_t{m_width} * m_height * 4);
}

// Each way out before the end has gone through Fail, directly or inside Expect, so Update only
// needs to look at m_state afterwards.
void EffectInstance::Start()
{
    // Taken before the first check, so that even a failure record for a missing plug-in carries a
    // number.
    m_number = ++g_instancesStarted;
    m_frameLimit = FrameLimit();
    if (m_plugin.empty())
        return Fail(FailureKind::Load, "", "", "no plug-in given: set orvane's parameter plugin to a plug-in's name or file",
                    static_cast<int>(orvane_protocol::kExitPluginUnusable));
    const double picture = m_pictureWidth == 0.0 ? m_width : m_pictureWidth;
    // Written as a negated condition so that NaN fails too. With frames 864 wide, a width of 854
    // passes and 0 becomes 864, while 854.5, -1 and 865 are refused.
    if (!(picture >= 1.0 && picture <= m_width && picture == std::floor(picture)))
        return Fail(FailureKind::Parameter, "", "", "width " + WidthText(m_pictureWidth) +
                                                        " is no whole number of pixels from 1 to the frame's " +
                                                        std::to_string(m_width),
                    static_cast<int>(orvane_protocol::kExitBadParameter));
    const uint32_t width = static_cast<uint32_t>(picture);
    if (!orvane_protocol::LayoutFor(width, m_height, &m_layout))
        return Fail(FailureKind::Died, "", "", "frames of " + std::to_string(width) + " x " +
                                                   std::to_string(m_height) + " are more than orvane takes",
                    kExitFailed);
    std::string error;
    if (!m_memory.Create(m_layout.fileBytes, &error)) return Fail(FailureKind::Died, "", "", error, kExitFailed);
    m_worker = std::make_unique<WorkerProcess>();
    // A worker already handed over for this plug-in is preferred; only without one is the front
    // end looked for and run.
    if (!m_worker->TakeHandedOver(m_plugin)) {
        const std::string front = FrontEndPath();
        if (front.empty())
            return Fail(FailureKind::Died, "", "", "cannot find bin/orvane, which starts orvane's workers (looked in "
                                                   "ORVANE_FRONT, beside dist/frei0r-1/ and /usr/bin/orvane)",
                        kExitMissingPart);
        if (!m_worker->Start({front, "worker", m_plugin}, &error))
            return Fail(FailureKind::Died, "", "", error + " (" + front + ")", kExitMissingPart);
    }
    Message start;
    start.type = MessageType::Start;
    start.width = width;
    start.height = m_height;
    start.text = WindowsPathOf(m_memory.PathForWorker());
    // A worker that has failed already says so in the reply that comes instead of Ready.
    SendMessage(start);
    // With the default limit this is 30000 + 60000 = 90000 ms; -1 must stay -1, as adding to it
    // would turn no limit into a short one.
    const int startLimit = m_frameLimit < 0 ? -1 : m_frameLimit + kStartHeadroomMs;
    if (!Expect(MessageType::Ready, startLimit, nullptr)) return;
    UpRecord up;
    up.plugin = LinuxPathOf(m_reply.text);
    up.bits = m_reply.bits;
    up.width = width;
    up.height = m_height;
    WriteStatus(UpLine(m_number, getpid(), up));
    // Made only once the worker is ready, so m_team exists whenever the state is Running.
    m_team = std::make_unique<RowTeam>(ConversionThreads(m_layout));
    m_state = State::Running;
}

// No reply is awaited here. If the worker rejects a change, its Failed reply is met by the next
// Expect, in place of FrameDone.
bool EffectInstance::SendChanges()
{
    if (m_params != m_sentParams) {
        Message params;
        params.type = MessageType::Parameters;
        params.text = m_params;
        m_sentParams = m_params;
        if (m_params.size() > orvane_protocol::kMaxText) {
            Fail(FailureKind::Parameter, "", "", "params is longer than the " + std::to_string(orvane_protocol::kMaxText) +
                                                     " bytes orvane takes",
                 static_cast<int>(orvane_protocol::kExitBadParameter));
            return false;
        }
        SendMessage(params);
    }
    for (int i = 0; i < kSliderCount; ++i) {
        // Both arrays start at 0, so a slider the host sets to 0 at the outset is not sent.
        if (m_sliders[i] == m_sentSliders[i]) continue;
        Message slider;
        slider.type = MessageType::SetParameter;
        slider.index = static_cast<uint32_t>(i);
        slider.value = static_cast<float>(m_sliders[i] < 0.0 ? 0.0 : m_sliders[i] > 1.0 ? 1.0 : m_sliders[i]);
        // Remembers the value before clamping: 1.5 is sent as 1.0 once, and would go out again on
        // every frame if 1.0 were stored.
        m_sentSliders[i] = m_sliders[i];
        SendMessage(slider);
    }
    return true;
}

// Encodes into the one member buffer, so a message is sent before the next is built. A size of 0
// means it could not be encoded. Callers leave the result unread and learn of a lost worker from
// Expect.
bool EffectInstance::SendMessage(const Message& message)
{
    const std::size_t size = orvane_protocol::EncodeMessage(message, m_message, sizeof m_message);
    return size > 0 && m_worker->Send(m_message, size);
}

// True only for the awaited type; otherwise the instance has already been failed, and the caller
// just returns or passes the frame through.
bool EffectInstance::Expect(MessageType type, int milliseconds, const char* waitingFor)
{
    switch (m_worker->Receive(&m_reply, milliseconds)) {
    case WorkerProcess::Reply::Received:
        if (m_reply.type == MessageType::Failed) {
            FailFromReply(m_reply);
            return false;
        }
        // The number check keeps an answer to another frame from being taken for this one.
        if (m_reply.type == type && (type != MessageType::FrameDone || m_reply.sequence == m_sequence)) return true;
        m_worker->Kill();
        Fail(FailureKind::Died, "", "", "the worker of plug-in " + PluginForMessages() + " answered out of turn", kExitFailed);
        return false;
    case WorkerProcess::Reply::Ended:
        FailFromEnd();
        return false;
    case WorkerProcess::Reply::TimedOut:
        // Killed before Fail, whose Stop would otherwise allow a silent worker more time to end.
        // waitingFor is null only from Start, which selects the message about starting.
        m_worker->Kill();
        if (waitingFor)
            Fail(FailureKind::NoAnswer, waitingFor, "",
                 "gave up: plug-in " + PluginForMessages() + " did not answer within " + Seconds(milliseconds) + " in " +
                     waitingFor + " of frame " + std::to_string(m_sequence) +
                     " (ORVANE_TIMEOUT=SECONDS waits longer, 0 for ever)",
                 static_cast<int>(orvane_protocol::kExitNoAnswer));
        else
            Fail(FailureKind::NoAnswer, "", "",
                 "gave up: the worker of plug-in " + PluginForMessages() + " did not start within " +
                     Seconds(milliseconds) + " (ORVANE_TIMEOUT=SECONDS waits longer, 0 for ever)",
                 static_cast<int>(orvane_protocol::kExitNoAnswer));
        return false;
    case WorkerProcess::Reply::Malformed:
        m_worker->Kill();
        Fail(FailureKind::Died, "", "", "the worker of plug-in " + PluginForMessages() +
                                            " sent a reply orvane.so cannot read",
             kExitFailed);
        return false;
    }
    return false;
}

void EffectInstance::LetGo()
{
    // The closed input is what tells the worker to end, so it must precede the wait.
    m_worker->CloseInput();
    switch (m_worker->Receive(&m_reply, kEndGraceMs)) {
    case WorkerProcess::Reply::Received:
        if (m_reply.type == MessageType::Failed) FailFromReply(m_reply);
        return;
    case WorkerProcess::Reply::Ended:
        // A negative code stands for death by signal, so this test catches crashes as well as
        // error exits.
        if (m_worker->ExitCode() != 0) FailFromEnd();
        return;
    case WorkerProcess::Reply::TimedOut:
    case WorkerProcess::Reply::Malformed:
        m_worker->Kill();
        return;
    }
}

void EffectInstance::FailFromReply(const Message& failed)
{
    // The worker ends itself after a Failed reply.
    m_worker->Stop(kEndGraceMs);
    Fail(failed.kind, failed.call, failed.fault, failed.text, static_cast<int>(failed.exitCode));
}

// Prefers the worker's own last message to a description of how it ended. An exit code of 0 in the
// middle of a stream is still a failure: it is recorded as Died with exit code 1.
void EffectInstance::FailFromEnd()
{
    m_worker->Stop(kEndGraceMs);
    const int code = m_worker->ExitCode();
    const std::string said = m_worker->LastMessage();
    const std::string how = code >= 0 ? "ended with exit code " + std::to_string(code)
                                      : "was killed by signal " + std::to_string(m_worker->Signal()) + " (" +
                                            strsignal(m_worker->Signal()) + ")";
    const std::string message = !said.empty() ? said : "the worker of plug-in " + PluginForMessages() + " " + how;
    const FailureKind kind =
        code > 0 ? orvane_protocol::FailureKindOfExitCode(static_cast<uint32_t>(code)) : FailureKind::Died;
    Fail(kind, "", "", message, code > 0 ? code : kExitFailed);
}

// Can run before any worker exists and after one has been stopped or killed, so Stop must bear
// repeated calls. From the destructor it runs ahead of the end record.
void EffectInstance::Fail(FailureKind kind, const std::string& call, const std::string& fault,
                          const std::string& message, int exitCode)
{
    m_state = State::Failed;
    if (m_worker) m_worker->Stop(kEndGraceMs);
    const std::string line = "orvane: " + message + "\n";
    // The whole line goes out in one write call, which bypasses stdio buffers and helps keep it in
    // one piece among other output.
    const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    FailedRecord failed;
    failed.kind = orvane_protocol::FailureKindName(kind);
    failed.call = call;
    failed.fault = fault;
    failed.message = message;
    failed.exitCode = exitCode;
    failed.frames = m_frames;
    WriteStatus(FailedLine(m_number, getpid(), failed));
}

}  // namespace orvane_bridge

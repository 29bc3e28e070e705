/*
 * The frame protocol between orvane.so (the frei0r plug-in, on Linux) and
 * orvane-worker.exe (the frame worker, under Wine): portable C++, built into
 * both sides.
 *
 * Channels. The worker's standard input carries requests, its standard
 * output replies; each is a stream of messages. Frames travel in the frames
 * file, memory both processes map (a memfd or a /dev/shm file on Linux,
 * mapped by the worker through Wine's Z: drive); only their sequence numbers
 * travel in messages. The worker's standard error carries nothing of the
 * protocol.
 *
 * The frames file (FrameLayout): two regions, each starting at a multiple
 * of 64 bytes, the input frame first and the output frame second. A frame is
 * a bottom-up RGB24 DIB (BGR bytes, rows of AlignTo4(3 x width) bytes, the
 * bottom row first), followed within its region by at least kFrameSlack
 * spare bytes: plug-ins written for other hosts read past a frame.
 *
 * Messages: an 8-byte header, the type and the payload's length, both
 * 32-bit little-endian, then the payload (at most kMaxPayload bytes). In a
 * payload, numbers are little-endian (floats by their 32 bits) and a text is
 * a 32-bit length then that many UTF-8 bytes (at most kMaxText).
 *
 *   request        payload
 *   Start          width (u32), height (u32), text: the frames file as the
 *                  worker opens it (a Windows path); the first request
 *   Frame          sequence (u64), time in 100 ns units (i64): the input
 *                  region holds the frame
 *   SetParameter   index (u32), value (f32): a slider moved
 *   Parameters     text: `params` items, Name=Value or Index=Value, ';'-separated
 *   (end of the input: the instance is done; the worker stops and exits 0)
 *
 *   reply          payload
 *   Ready          bits (u32), parameter count (u32), text: the plug-in's file
 *                  as the worker loaded it; sent once, before any other reply
 *   FrameDone      sequence (u64), delivered (u32: 1 when the output region
 *                  holds the processed frame, 0 when the filter passed none on)
 *   Failed         exit code (u32), kind (u32), texts: the FreeFrame call,
 *                  the fault, the message; the worker then exits with the code
 *
 * Order: the worker loads the plug-in before it reads a request, so it can
 * be started before the frame size is known; Start tells it the size and
 * gets Ready once the plug-in is instantiated for it. After Ready, each
 * Frame gets one FrameDone, in order; SetParameter and Parameters get no
 * reply and take effect before the next Frame. A Failed reply may stand in
 * for any reply (one the worker sent before Start among them) and ends the
 * exchange.
 *
 * Decoding checks every length against the bytes there are, and a type
 * against the side it may come from; nothing is allocated per frame (a
 * Message's texts are kept between messages and touched only by the
 * messages that carry texts).
 */
#ifndef ORVANE_PROTOCOL_FRAME_PROTOCOL_H
#define ORVANE_PROTOCOL_FRAME_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane_protocol {

// Spare bytes after each frame in its region.
constexpr uint32_t kFrameSlack = 64;
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kMaxPayload = 8192;
constexpr uint32_t kMaxText = 2048;

// Where the frames lie in the frames file, for a frame size.
struct FrameLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;       // bytes of one row: AlignTo4(3 x width)
    uint32_t imageBytes = 0;   // stride x height
    uint32_t inputOffset = 0;  // 0
    uint32_t outputOffset = 0;
    uint64_t fileBytes = 0;    // the whole file
};

// The layout for width x height frames; false when either is 0 or the
// frames would not fit the 32-bit sizes a DIB has.
bool LayoutFor(uint32_t width, uint32_t height, FrameLayout* layout);

enum class MessageType : uint32_t {
    Frame = 1,
    SetParameter = 2,
    Parameters = 3,
    Start = 4,
    Ready = 16,
    FrameDone = 17,
    Failed = 18,
};

// Who sends a message: requests come from orvane.so, replies from the worker.
enum class Direction { Request, Reply };

// What kind of failure a Failed reply (and a status record) reports.
enum class FailureKind : uint32_t {
    Load = 1,       // the plug-in did not load, initialise or instantiate
    Crash = 2,      // the plug-in crashed (call and fault say where and how)
    NoAnswer = 3,   // the plug-in did not answer within the time limit
    Died = 4,       // the worker ended otherwise
    Parameter = 5,  // a parameter named or valued as the plug-in does not take
};

// "load", "crash", "no-answer", "died", "parameter"; "?" for others.
const char* FailureKindName(FailureKind kind);

// The exit codes of orvane (tools/host/tool_error.h; the worker asserts
// that the two agree) that name a kind of failure; any other code is Died.
constexpr uint32_t kExitPluginUnusable = 6;
constexpr uint32_t kExitPluginRefused = 7;
constexpr uint32_t kExitBadParameter = 8;
constexpr uint32_t kExitPluginCrashed = 12;
constexpr uint32_t kExitNoAnswer = 13;
FailureKind FailureKindOfExitCode(uint32_t exitCode);

struct Message {
    MessageType type = MessageType::Frame;
    uint64_t sequence = 0;  // Frame, FrameDone
    int64_t time = 0;       // Frame
    uint32_t index = 0;     // SetParameter
    float value = 0.0f;     // SetParameter
    uint32_t width = 0;     // Start
    uint32_t height = 0;    // Start
    uint32_t bits = 0;      // Ready
    uint32_t parameterCount = 0;  // Ready
    uint32_t delivered = 0;       // FrameDone
    uint32_t exitCode = 0;        // Failed
    FailureKind kind = FailureKind::Died;  // Failed
    std::string text;   // Start (the frames file), Parameters, Ready (the plug-in's file), Failed (the message)
    std::string call;   // Failed
    std::string fault;  // Failed
};

// The header's fields; false when the payload would exceed kMaxPayload.
bool DecodeHeader(const uint8_t header[kHeaderBytes], MessageType* type, uint32_t* payloadBytes);

// One message of `from`'s side from its type and payload; false when the
// type is not one that side sends, or the payload is not exactly its form.
bool DecodeMessage(Direction from, MessageType type, const uint8_t* payload, uint32_t payloadBytes, Message* out);

// Header and payload of `message` into `buffer`; the bytes written, or 0
// when they do not fit `capacity` (or a text is longer than kMaxText).
size_t EncodeMessage(const Message& message, uint8_t* buffer, size_t capacity);

// A Failed reply, encoded as EncodeMessage does, from texts it does not
// copy: for a crash handler, which must not touch the heap.
size_t EncodeFailed(uint32_t exitCode, FailureKind kind, std::string_view call, std::string_view fault,
                    std::string_view text, uint8_t* buffer, size_t capacity);

// Reads one whole message of `from`'s side with `read(bytes, count)`, which
// fills exactly `count` bytes or returns false (the end of the stream, an
// error). `payload` has room for kMaxPayload bytes. False at the end of the
// stream or for a malformed message.
template <class Read>
bool ReadMessage(Read&& read, Direction from, uint8_t* payload, Message* out)
{
    uint8_t header[kHeaderBytes];
    MessageType type;
    uint32_t payloadBytes = 0;
    if (!read(header, kHeaderBytes) || !DecodeHeader(header, &type, &payloadBytes)) return false;
    if (payloadBytes > 0 && !read(payload, payloadBytes)) return false;
    return DecodeMessage(from, type, payload, payloadBytes, out);
}

}  // namespace orvane_protocol

#endif

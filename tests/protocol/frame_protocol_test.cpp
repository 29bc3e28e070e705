// The frame protocol between orvane.so and the worker: the frames file's
// layout, every message through its encoding and back, and what decoding
// refuses (a type from the wrong side, a payload too short or too long, a
// text past its limit, a kind or flag out of range).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/frame_protocol.h"

namespace {

using namespace orvane_protocol;

TEST(FrameProtocol, LayoutLeavesSlackAfterEachFrameOnCacheLines)
{
    FrameLayout layout;
    ASSERT_TRUE(LayoutFor(321, 2, &layout));
    EXPECT_EQ(964u, layout.stride);  // 963 bytes of pixels, rows of whole words
    EXPECT_EQ(1928u, layout.imageBytes);
    EXPECT_EQ(0u, layout.inputOffset);
    EXPECT_EQ(0u, layout.outputOffset % 64);
    EXPECT_GE(layout.outputOffset, layout.imageBytes + kFrameSlack);
    // Widened to 64 bits before adding, so the sum cannot wrap at 32 bits and pass by accident.
    EXPECT_GE(layout.fileBytes, uint64_t{layout.outputOffset} + layout.imageBytes + kFrameSlack);
    EXPECT_FALSE(LayoutFor(0, 48, &layout));
    EXPECT_FALSE(LayoutFor(64, 0, &layout));
    // 40000 pixels make rows of 120000 bytes, and 40000 such rows make 4,800,000,000 bytes, past
    // the 4,294,967,295 that 32 bits hold.
    EXPECT_FALSE(LayoutFor(40000, 40000, &layout)) << "more than a DIB's 32-bit size";
}

// Type values below 16 are requests and those from 16 up are replies, so a new message type has to
// be numbered on its sender's side.
Direction SenderOf(MessageType type)
{
    return static_cast<uint32_t>(type) < 16 ? Direction::Request : Direction::Reply;
}

// The order of the checks matters: the size test keeps DecodeHeader from reading past a short
// buffer, and type and payload are used only once DecodeHeader has succeeded. The payload must
// then fill the rest of the buffer exactly before DecodeMessage sees it. The returned message
// means something only when *ok is true.
Message Decoded(const std::vector<uint8_t>& bytes, Direction from, bool* ok)
{
    Message out;
    MessageType type;
    uint32_t payload = 0;
    *ok = bytes.size() >= kHeaderBytes && DecodeHeader(bytes.data(), &type, &payload) &&
          bytes.size() == kHeaderBytes + payload &&
          DecodeMessage(from, type, bytes.data() + kHeaderBytes, payload, &out);
    return out;
}

// Encodes into the largest room a message can need, then cuts the vector to the length
// EncodeMessage returned. A refused message has length 0 and so comes back as an empty vector.
std::vector<uint8_t> Encoded(const Message& message)
{
    std::vector<uint8_t> bytes(kHeaderBytes + kMaxPayload);
    bytes.resize(EncodeMessage(message, bytes.data(), bytes.size()));
    return bytes;
}

TEST(FrameProtocol, EveryMessageComesBackAsItWent)
{
    Message start, frame, slider, params, ready, done, failed;
    start.type = MessageType::Start;
    start.width = 1920;
    start.height = 1080;
    start.text = "Z:\\proc\\4242\\fd\\7";
    frame.type = MessageType::Frame;
    // Each byte differs, so a swapped or dropped byte would show in the comparison.
    frame.sequence = 0x0102030405060708ull;
    // Negative, to show that the sign survives the trip.
    frame.time = -5;
    slider.type = MessageType::SetParameter;
    slider.index = 7;
    slider.value = 0.25f;
    params.type = MessageType::Parameters;
    params.text = "Amount=0.5;1=0.25";
    ready.type = MessageType::Ready;
    ready.bits = 64;
    ready.parameterCount = 3;
    ready.text = "Z:\\fx\\invert.dll";
    done.type = MessageType::FrameDone;
    done.sequence = 9;
    done.delivered = 1;
    failed.type = MessageType::Failed;
    failed.exitCode = 12;
    failed.kind = FailureKind::Crash;
    failed.call = "FF_PROCESSFRAME";
    failed.fault = "access violation";
    failed.text = "the plug-in crashed";
    // Every field is compared for every type, so a field that a message does not carry must come
    // back with its default value.
    for (const Message& m : {start, frame, slider, params, ready, done, failed}) {
        const std::vector<uint8_t> bytes = Encoded(m);
        ASSERT_FALSE(bytes.empty()) << static_cast<int>(m.type);
        bool ok = false;
        const Message back = Decoded(bytes, SenderOf(m.type), &ok);
        ASSERT_TRUE(ok) << static_cast<int>(m.type);
        EXPECT_EQ(m.type, back.type);
        EXPECT_EQ(m.sequence, back.sequence);
        EXPECT_EQ(m.time, back.time);
        EXPECT_EQ(m.index, back.index);
        EXPECT_EQ(m.value, back.value);
        EXPECT_EQ(m.width, back.width);
        EXPECT_EQ(m.height, back.height);
        EXPECT_EQ(m.bits, back.bits);
        EXPECT_EQ(m.parameterCount, back.parameterCount);
        EXPECT_EQ(m.delivered, back.delivered);
        EXPECT_EQ(m.exitCode, back.exitCode);
        EXPECT_EQ(m.kind, back.kind);
        EXPECT_EQ(m.text, back.text);
        EXPECT_EQ(m.call, back.call);
        EXPECT_EQ(m.fault, back.fault);
    }
}

struct RefusalCase {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to; the bytes are made when
    // the test runs, not when the table is initialized.
    std::vector<uint8_t> (*bytes)();
    Direction from;
};

std::vector<uint8_t> FrameBytes()
{
    Message m;
    m.type = MessageType::Frame;
    return Encoded(m);
}

std::vector<uint8_t> DoneBytes(uint32_t delivered)
{
    Message m;
    m.type = MessageType::FrameDone;
    m.delivered = 1;
    std::vector<uint8_t> bytes = Encoded(m);
    // Patched after encoding, so the value reaches the decoder whatever EncodeMessage thinks of
    // it. The flag follows the eight bytes of the sequence.
    bytes[kHeaderBytes + 8] = static_cast<uint8_t>(delivered);
    return bytes;
}

std::vector<uint8_t> FailedBytes(uint32_t kind)
{
    Message m;
    m.type = MessageType::Failed;
    m.kind = FailureKind::Died;
    std::vector<uint8_t> bytes = Encoded(m);
    // The kind follows the four bytes of the exit code; it is patched here for the same reason as
    // the flag in DoneBytes.
    bytes[kHeaderBytes + 4] = static_cast<uint8_t>(kind);
    return bytes;
}

// A payload whose length field says more than there is, or less.
std::vector<uint8_t> Resized(std::vector<uint8_t> bytes, int change)
{
    // Added as signed numbers so that -1 shortens the vector; bytes gained at the end are zero.
    bytes.resize(static_cast<size_t>(static_cast<int>(bytes.size()) + change), 0);
    const uint32_t payload = static_cast<uint32_t>(bytes.size() - kHeaderBytes);
    // The header's length field, at offset 4, is rewritten to the new size. Header and buffer
    // therefore agree, Decoded's own size comparison passes, and the refusal has to come from
    // DecodeMessage.
    std::memcpy(bytes.data() + 4, &payload, 4);
    return bytes;
}

const RefusalCase kRefusals[] = {
    {"request_from_the_worker", [] { return FrameBytes(); }, Direction::Reply},
    {"reply_from_orvane_so", [] { return DoneBytes(1); }, Direction::Request},
    {"unknown_type", [] { std::vector<uint8_t> b = FrameBytes(); b[0] = 99; return b; }, Direction::Request},
    {"payload_cut_short", [] { return Resized(FrameBytes(), -1); }, Direction::Request},
    {"payload_too_long", [] { return Resized(FrameBytes(), 1); }, Direction::Request},
    {"delivered_not_0_or_1", [] { return DoneBytes(2); }, Direction::Reply},
    {"kind_0", [] { return FailedBytes(0); }, Direction::Reply},
    {"kind_past_the_last", [] { return FailedBytes(6); }, Direction::Reply},
    {"text_past_its_payload",
     [] {
         Message m;
         m.type = MessageType::Parameters;
         m.text = "abc";
         std::vector<uint8_t> b = Encoded(m);
         // Only three bytes of text follow, so a decoder that believed the 200 would read 197
         // bytes past the payload.
         b[kHeaderBytes] = 200;  // the text's length
         return b;
     },
     Direction::Request},
    {"payload_over_the_limit",
     [] {
         std::vector<uint8_t> b = FrameBytes();
         const uint32_t huge = kMaxPayload + 1;
         std::memcpy(b.data() + 4, &huge, 4);
         return b;
     },
     Direction::Request},
};

TEST(FrameProtocol, DecodingRefusesWhatIsNotExactlyAMessage)
{
    for (const RefusalCase& c : kRefusals) {
        // Starts as true, so the expectation holds only if Decoded itself reports the refusal.
        bool ok = true;
        Decoded(c.bytes(), c.from, &ok);
        EXPECT_FALSE(ok) << c.name;
    }
}

TEST(FrameProtocol, EncodingRefusesATextPastItsLimitAndARoomTooSmall)
{
    Message params;
    params.type = MessageType::Parameters;
    // One character over the limit is refused, while exactly kMaxText, tried next, must still
    // encode.
    params.text.assign(kMaxText + 1, 'x');
    uint8_t bytes[kHeaderBytes + kMaxPayload];
    EXPECT_EQ(0u, EncodeMessage(params, bytes, sizeof bytes));
    params.text.assign(kMaxText, 'x');
    // The 4 is the length field in front of the text.
    EXPECT_EQ(kHeaderBytes + 4 + kMaxText, EncodeMessage(params, bytes, sizeof bytes));
    // The text is still kMaxText long, so ten bytes of payload room cannot hold it, and the
    // refusal is again a length of 0.
    EXPECT_EQ(0u, EncodeMessage(params, bytes, kHeaderBytes + 10));
}

TEST(FrameProtocol, ReadMessageReadsOneWholeMessageFromAStream)
{
    std::vector<uint8_t> stream = Encoded([] {
        Message m;
        m.type = MessageType::SetParameter;
        m.index = 2;
        m.value = 0.5f;
        return m;
    }());
    size_t at = 0;
    auto read = [&](uint8_t* bytes, uint32_t count) {
        // Compared by subtraction, which cannot wrap because at never passes the stream's size. A
        // read that asks for too much copies nothing and leaves at where it was.
        if (stream.size() - at < count) return false;
        std::memcpy(bytes, stream.data() + at, count);
        at += count;
        return true;
    };
    // ReadMessage is given only a pointer, not a size, so the buffer must have room for the
    // largest payload.
    std::vector<uint8_t> payload(kMaxPayload);
    Message m;
    ASSERT_TRUE(ReadMessage(read, Direction::Request, payload.data(), &m));
    EXPECT_EQ(MessageType::SetParameter, m.type);
    EXPECT_EQ(2u, m.index);
    // Fails only if the first call consumed the whole message; then nothing is left and the reader
    // refuses the next request for bytes.
    EXPECT_FALSE(ReadMessage(read, Direction::Request, payload.data(), &m)) << "the end of the stream";
}

TEST(FrameProtocol, ExitCodesNameTheirKinds)
{
    EXPECT_EQ(FailureKind::Load, FailureKindOfExitCode(6));
    EXPECT_EQ(FailureKind::Load, FailureKindOfExitCode(7));
    EXPECT_EQ(FailureKind::Parameter, FailureKindOfExitCode(8));
    EXPECT_EQ(FailureKind::Crash, FailureKindOfExitCode(12));
    EXPECT_EQ(FailureKind::NoAnswer, FailureKindOfExitCode(13));
    // Codes without a kind of their own fall back to Died, and 0 is among them: a normal exit code
    // still maps to a failure kind here.
    for (uint32_t other : {0u, 1u, 5u, 11u, 127u}) EXPECT_EQ(FailureKind::Died, FailureKindOfExitCode(other)) << other;
    EXPECT_STREQ("no-answer", FailureKindName(FailureKind::NoAnswer));
}

}  // namespace

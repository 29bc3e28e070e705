// The frame protocol's layout, encoding and decoding, see frame_protocol.h.
#include "protocol/frame_protocol.h"

#include <cstring>

namespace orvane_protocol {

namespace {

// Lays out the shared frames file and turns messages to and from bytes. An encoder writes the
// payload first, past the space for the header, and fills in the header once the payload's size is
// known. Decoding goes in two steps: the header gives a type and a bounded length, then the
// payload is read against that type. Both directions go through small cursor classes that check
// the remaining room before they touch a byte.
constexpr uint64_t kRegionAlign = 64;

// Rounds up to a multiple of unit by integer division: 15 with unit 4 gives 18 / 4 * 4 = 16, and
// 16 stays 16.
uint64_t RoundUp(uint64_t value, uint64_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// Little-endian bytes in and out, whatever the machine's order.
class Writer {
public:
    Writer(uint8_t* bytes, size_t capacity) : m_bytes(bytes), m_capacity(capacity) {}

    // Writes all four bytes or none.
    void U32(uint32_t value)
    {
        if (!Room(4)) return;
        for (int i = 0; i < 4; ++i) m_bytes[m_size++] = static_cast<uint8_t>(value >> (8 * i));
    }
    void U64(uint64_t value)
    {
        U32(static_cast<uint32_t>(value));
        U32(static_cast<uint32_t>(value >> 32));
    }
    void F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        U32(bits);
    }
    void Text(std::string_view text)
    {
        // Checked before the length is narrowed to 32 bits and written, so a reader's own kMaxText
        // check accepts what is written here.
        if (text.size() > kMaxText) {
            m_ok = false;
            return;
        }
        U32(static_cast<uint32_t>(text.size()));
        if (!Room(text.size())) return;
        std::memcpy(m_bytes + m_size, text.data(), text.size());
        m_size += text.size();
    }
    size_t Size() const { return m_size; }
    bool Ok() const { return m_ok; }

private:
    // A failure sticks: once one item did not fit, a shorter later one is refused too, so callers
    // can write everything and ask Ok() once at the end. m_size never passes m_capacity, so the
    // subtraction cannot wrap.
    bool Room(size_t count)
    {
        if (!m_ok || m_capacity - m_size < count) m_ok = false;
        return m_ok;
    }

    uint8_t* const m_bytes;
    const size_t m_capacity;
    size_t m_size = 0;
    bool m_ok = true;
};

// Reads in the order written. Unlike Writer it does not remember a failure, so callers chain the
// reads with && and stop at the first false. m_at never passes m_size, which keeps the
// subtractions below from wrapping.
class Reader {
public:
    Reader(const uint8_t* bytes, uint32_t size) : m_bytes(bytes), m_size(size) {}

    bool U32(uint32_t* value)
    {
        if (m_size - m_at < 4) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(m_bytes[m_at++]) << (8 * i);
        *value = v;
        return true;
    }
    bool U64(uint64_t* value)
    {
        uint32_t low, high;
        if (!U32(&low) || !U32(&high)) return false;
        *value = static_cast<uint64_t>(high) << 32 | low;
        return true;
    }
    bool F32(float* value)
    {
        uint32_t bits;
        if (!U32(&bits)) return false;
        std::memcpy(value, &bits, sizeof bits);
        return true;
    }
    bool Text(std::string* text)
    {
        uint32_t length;
        // The length comes from the sender, so it is held against both the limit and the bytes
        // left before the text is touched.
        if (!U32(&length) || length > kMaxText || m_size - m_at < length) return false;
        text->assign(reinterpret_cast<const char*>(m_bytes + m_at), length);
        m_at += length;
        return true;
    }
    bool AtEnd() const { return m_at == m_size; }

private:
    const uint8_t* const m_bytes;
    const uint32_t m_size;
    uint32_t m_at = 0;
};

// The header before a payload of `payloadBytes`; the message's whole size.
size_t WriteHeader(MessageType type, size_t payloadBytes, uint8_t* buffer)
{
    Writer header(buffer, kHeaderBytes);
    header.U32(static_cast<uint32_t>(type));
    header.U32(static_cast<uint32_t>(payloadBytes));
    return kHeaderBytes + payloadBytes;
}

// A type taken from a header can be a number outside the enumeration; such a value fails both this
// test and IsReply.
bool IsRequest(MessageType type)
{
    return type == MessageType::Start || type == MessageType::Frame || type == MessageType::SetParameter ||
           type == MessageType::Parameters;
}

bool IsReply(MessageType type)
{
    return type == MessageType::Ready || type == MessageType::FrameDone || type == MessageType::Failed;
}

}  // namespace

// For 5 x 2 pixels: 15 bytes round up to a stride of 16, the image is 32 bytes, and 32 + 64 spare
// bytes round up to a region of 128, so the output begins at 128 and the file has 256 bytes.
bool LayoutFor(uint32_t width, uint32_t height, FrameLayout* layout)
{
    if (width == 0 || height == 0) return false;
    const uint64_t stride = RoundUp(uint64_t{width} * 3, 4);
    const uint64_t image = stride * height;
    const uint64_t region = RoundUp(image + kFrameSlack, kRegionAlign);
    // The stride test also guards the product: a stride within 31 bits times a 32-bit height
    // cannot wrap 64 bits. The region needs its own test because rounding up can pass the limit
    // the image still met. On false, the layout is left untouched.
    if (stride > 0x7FFFFFFF || image > 0x7FFFFFFF - kFrameSlack || region > 0x7FFFFFFF) return false;
    layout->width = width;
    layout->height = height;
    layout->stride = static_cast<uint32_t>(stride);
    layout->imageBytes = static_cast<uint32_t>(image);
    layout->inputOffset = 0;
    layout->outputOffset = static_cast<uint32_t>(region);
    layout->fileBytes = 2 * region;
    return true;
}

const char* FailureKindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Load: return "load";
    case FailureKind::Crash: return "crash";
    case FailureKind::NoAnswer: return "no-answer";
    case FailureKind::Died: return "died";
    case FailureKind::Parameter: return "parameter";
    }
    return "?";
}

FailureKind FailureKindOfExitCode(uint32_t exitCode)
{
    switch (exitCode) {
    case kExitPluginUnusable:
    case kExitPluginRefused: return FailureKind::Load;
    case kExitBadParameter: return FailureKind::Parameter;
    case kExitPluginCrashed: return FailureKind::Crash;
    case kExitNoAnswer: return FailureKind::NoAnswer;
    default: return FailureKind::Died;
    }
}

// The reads cannot fail, as the header has exactly the eight bytes they take. The size limit keeps
// a caller from reading more than a kMaxPayload buffer holds; the type is left for DecodeMessage
// to judge.
bool DecodeHeader(const uint8_t header[kHeaderBytes], MessageType* type, uint32_t* payloadBytes)
{
    Reader reader(header, kHeaderBytes);
    uint32_t rawType = 0, size = 0;
    reader.U32(&rawType);
    reader.U32(&size);
    if (size > kMaxPayload) return false;
    *type = static_cast<MessageType>(rawType);
    *payloadBytes = size;
    return true;
}

// Fields the type does not carry keep their earlier values, and on false some fields may already
// be overwritten, so use the message only after true.
bool DecodeMessage(Direction from, MessageType type, const uint8_t* payload, uint32_t payloadBytes, Message* out)
{
    if (from == Direction::Request ? !IsRequest(type) : !IsReply(type)) return false;
    Reader reader(payload, payloadBytes);
    out->type = type;
    bool ok = false;
    switch (type) {
    case MessageType::Start:
        ok = reader.U32(&out->width) && reader.U32(&out->height) && reader.Text(&out->text);
        break;
    case MessageType::Frame: {
        uint64_t time = 0;
        ok = reader.U64(&out->sequence) && reader.U64(&time);
        out->time = static_cast<int64_t>(time);
        break;
    }
    case MessageType::SetParameter:
        ok = reader.U32(&out->index) && reader.F32(&out->value);
        break;
    case MessageType::Parameters:
    case MessageType::Ready:
        // Parameters is Ready without the two leading numbers, so it skips straight to the text.
        ok = (type == MessageType::Parameters || (reader.U32(&out->bits) && reader.U32(&out->parameterCount))) &&
             reader.Text(&out->text);
        break;
    case MessageType::FrameDone:
        ok = reader.U64(&out->sequence) && reader.U32(&out->delivered) && out->delivered <= 1;
        break;
    case MessageType::Failed: {
        uint32_t kind = 0;
        ok = reader.U32(&out->exitCode) && reader.U32(&kind) && reader.Text(&out->call) &&
             reader.Text(&out->fault) && reader.Text(&out->text);
        out->kind = static_cast<FailureKind>(kind);
        // The range test relies on the kinds being numbered without gaps from Load to Parameter; a
        // new kind at either end must move the bound.
        ok = ok && kind >= static_cast<uint32_t>(FailureKind::Load) &&
             kind <= static_cast<uint32_t>(FailureKind::Parameter);
        break;
    }
    }
    // Left-over bytes are an error too: a FrameDone of 13 bytes fails although its 12 bytes of
    // fields read well.
    return ok && reader.AtEnd();
}

size_t EncodeMessage(const Message& message, uint8_t* buffer, size_t capacity)
{
    // Without this test the subtraction below would wrap for a tiny buffer.
    if (capacity < kHeaderBytes) return 0;
    // Capped at kMaxPayload even in a larger buffer, since DecodeHeader refuses anything longer.
    Writer payload(buffer + kHeaderBytes, capacity - kHeaderBytes < kMaxPayload ? capacity - kHeaderBytes : kMaxPayload);
    switch (message.type) {
    case MessageType::Start:
        payload.U32(message.width);
        payload.U32(message.height);
        payload.Text(message.text);
        break;
    case MessageType::Frame:
        payload.U64(message.sequence);
        payload.U64(static_cast<uint64_t>(message.time));
        break;
    case MessageType::SetParameter:
        payload.U32(message.index);
        payload.F32(message.value);
        break;
    case MessageType::Parameters:
        payload.Text(message.text);
        break;
    case MessageType::Ready:
        payload.U32(message.bits);
        payload.U32(message.parameterCount);
        payload.Text(message.text);
        break;
    case MessageType::FrameDone:
        payload.U64(message.sequence);
        payload.U32(message.delivered);
        break;
    case MessageType::Failed:
        return EncodeFailed(message.exitCode, message.kind, message.call, message.fault, message.text, buffer,
                            capacity);
    default:
        return 0;
    }
    // After a failure the buffer may hold part of a payload but no new header, so only a nonzero
    // result may be sent.
    return payload.Ok() ? WriteHeader(message.type, payload.Size(), buffer) : 0;
}

// Works only on the caller's buffer and a Writer on the stack. Three texts of full length still
// fit the payload limit: 8 + 3 * (4 + 2048) = 6164 bytes.
size_t EncodeFailed(uint32_t exitCode, FailureKind kind, std::string_view call, std::string_view fault,
                    std::string_view text, uint8_t* buffer, size_t capacity)
{
    if (capacity < kHeaderBytes) return 0;
    Writer payload(buffer + kHeaderBytes, capacity - kHeaderBytes < kMaxPayload ? capacity - kHeaderBytes : kMaxPayload);
    payload.U32(exitCode);
    payload.U32(static_cast<uint32_t>(kind));
    payload.Text(call);
    payload.Text(fault);
    payload.Text(text);
    return payload.Ok() ? WriteHeader(MessageType::Failed, payload.Size(), buffer) : 0;
}

}  // namespace orvane_protocol

/*
 * The worker's ends of the frame protocol, see request_channel.h.
 */
#include "tools/worker/request_channel.h"

#include "kit/srw_lock.h"
#include "tools/host/console.h"
#include "tools/host/run_guard.h"
#include "tools/host/utf8.h"

using orvane_protocol::FailureKind;
using orvane_protocol::Message;
using orvane_protocol::MessageType;

namespace {

// Without the heap: UTF-8 of `text` into `bytes`, cut to fit.
std::string_view Utf8Into(const wchar_t* text, char* bytes, int capacity)
{
    if (!text) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, capacity, nullptr, nullptr);
    if (size <= 0) return {};
    // The -1 length makes the count include the closing zero, which the view leaves out: "abc"
    // gives size 4 and a view of 3 characters. The view points into `bytes`, so the caller's array
    // must outlive it.
    return std::string_view(bytes, static_cast<size_t>(size - 1));
}

}  // namespace

// Neither handle is closed by this class; they last as long as the process.
RequestChannel::RequestChannel(HANDLE replies) : m_in(GetStdHandle(STD_INPUT_HANDLE)), m_out(replies) {}

// Takes no lock: the main thread reads Start before the graph runs, and after that only the
// streaming thread reads. Both use m_payload as the read buffer, so two calls must never overlap.
bool RequestChannel::Next(Message* request)
{
    bool ended = false;
    auto read = [this, &ended](uint8_t* bytes, uint32_t count) {
        uint32_t got = 0;
        // A pipe may hand over fewer bytes than asked for, so reading goes on until the count is
        // full: for 24 bytes arriving as 10 and 14, `got` goes 0, 10, 24.
        while (got < count) {
            DWORD read = 0;
            if (!ReadFile(m_in, bytes + got, count - got, &read, nullptr) || read == 0) {
                // The end before a message starts is the instance's end; anything else is a fault.
                ended = got == 0 && (read == 0 || GetLastError() == ERROR_BROKEN_PIPE);
                return false;
            }
            got += read;
        }
        return true;
    };
    if (orvane_protocol::ReadMessage(read, orvane_protocol::Direction::Request, m_payload, request)) return true;
    if (ended) return false;
    // Thrown on the thread that called: wmain turns it into a Failed reply during setup, NextFrame
    // does so while streaming.
    throw ToolError(ExitCode::Failed, L"orvane.so sent a request the worker cannot read");
}

// Callers hold m_sendLock from before they encode until this returns, because `bytes` is the
// shared m_replyBytes and a reply must reach the pipe in one piece.
void RequestChannel::Send(const uint8_t* bytes, size_t size)
{
    // A reader that has gone means the instance is over; the worker ends as it would at the input's end.
    if (size == 0 || FAILED(WriteAll(m_out, bytes, static_cast<DWORD>(size)))) TerminateProcess(GetCurrentProcess(), 0);
}

void RequestChannel::SendReady(uint32_t bits, uint32_t parameterCount, const std::wstring& pluginFile)
{
    // Taken before the first field is set: m_reply and m_replyBytes are shared with SendFrameDone
    // and EndWith, so the lock has to cover filling and encoding as well as writing.
    CSrwExclusiveLock lock(&m_sendLock);
    m_reply.type = MessageType::Ready;
    m_reply.bits = bits;
    m_reply.parameterCount = parameterCount;
    m_reply.text = Utf8(pluginFile);
    Send(m_replyBytes, orvane_protocol::EncodeMessage(m_reply, m_replyBytes, sizeof m_replyBytes));
}

void RequestChannel::SendFrameDone(uint64_t sequence, bool delivered)
{
    CSrwExclusiveLock lock(&m_sendLock);
    m_reply.type = MessageType::FrameDone;
    m_reply.sequence = sequence;
    m_reply.delivered = delivered ? 1 : 0;
    Send(m_replyBytes, orvane_protocol::EncodeMessage(m_reply, m_replyBytes, sizeof m_replyBytes));
}

// May be called from either thread. It never returns, so callers need no return value or cleanup
// after it.
void RequestChannel::EndWith(const ToolError& error)
{
    // When a handler is already ending the process, this thread parks here until the process is
    // gone, so that its failure does not follow the handler's as a second reply.
    if (!run_guard::ClaimFinalWord()) Sleep(INFINITE);
    const uint32_t code = static_cast<uint32_t>(error.Code());
    {
        // Waits for a reply another thread is still writing, so the Failed reply starts on a
        // message boundary.
        CSrwExclusiveLock lock(&m_sendLock);
        std::string text = Utf8(error.Message());
        if (text.size() > orvane_protocol::kMaxText) text.resize(orvane_protocol::kMaxText);
        // The two empty fields are the call and the fault, which only SendFailedNow has to give.
        Send(m_replyBytes, orvane_protocol::EncodeFailed(code, orvane_protocol::FailureKindOfExitCode(code), {}, {},
                                                         text, m_replyBytes, sizeof m_replyBytes));
    }
    // Ends the process without running destructors, as the graph may still be streaming, possibly
    // on this very thread.
    TerminateProcess(GetCurrentProcess(), code);
    // Declared as not returning, which TerminateProcess is not; it lets the compiler accept
    // [[noreturn]].
    ExitProcess(code);  // not reached
}

// Uses neither m_reply nor m_replyBytes: the thread that was stopped may hold m_sendLock or be
// halfway through filling them.
void RequestChannel::SendFailedNow(uint32_t exitCode, FailureKind kind, const wchar_t* call, const wchar_t* fault,
                                   const wchar_t* message)
{
    char callBytes[256], faultBytes[1024], messageBytes[orvane_protocol::kMaxText];
    uint8_t bytes[orvane_protocol::kHeaderBytes + orvane_protocol::kMaxPayload];
    // The encoder gets views into the three arrays above, which stay alive until the write is
    // done. A null call, fault or message becomes an empty field.
    const size_t size = orvane_protocol::EncodeFailed(
        exitCode, kind, Utf8Into(call, callBytes, sizeof callBytes), Utf8Into(fault, faultBytes, sizeof faultBytes),
        Utf8Into(message, messageBytes, sizeof messageBytes), bytes, sizeof bytes);
    // The result of the write is ignored, since the process is ending whether or not the reply is
    // read.
    if (size > 0) WriteAll(m_out, bytes, static_cast<DWORD>(size));
}

// The protocol names orvane's exit codes by number; these are the same codes.
static_assert(static_cast<uint32_t>(ExitCode::PluginUnusable) == orvane_protocol::kExitPluginUnusable &&
                  static_cast<uint32_t>(ExitCode::PluginRefused) == orvane_protocol::kExitPluginRefused &&
                  static_cast<uint32_t>(ExitCode::BadParameter) == orvane_protocol::kExitBadParameter &&
                  static_cast<uint32_t>(ExitCode::PluginCrashed) == orvane_protocol::kExitPluginCrashed &&
                  static_cast<uint32_t>(ExitCode::NoAnswer) == orvane_protocol::kExitNoAnswer,
              "the protocol's exit codes are orvane's");

/*
 * RequestChannel: the worker's ends of the frame protocol's streams
 * (protocol/frame_protocol.h): requests read from standard input, replies
 * written whole to standard output. Nothing else is ever written there.
 *
 * Threads: Next is the streaming thread's; replies may come from the main
 * thread (Ready, a failure while setting up) and the streaming thread
 * (FrameDone, a failure while streaming), one at a time under a lock. A
 * handler that ends the process sends its failure with SendFailedNow.
 */
#ifndef ORVANE_TOOLS_WORKER_REQUEST_CHANNEL_H
#define ORVANE_TOOLS_WORKER_REQUEST_CHANNEL_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "protocol/frame_protocol.h"
#include "tools/host/tool_error.h"

class RequestChannel {
public:
    // Requests from standard input, replies to `replies` (the process's
    // standard output, taken from everything else: TakeStandardOutputForFrames).
    explicit RequestChannel(HANDLE replies);
    RequestChannel(const RequestChannel&) = delete;
    RequestChannel& operator=(const RequestChannel&) = delete;

    // The next request; false at the end of the input. ToolError(Failed)
    // for a request that is malformed or cannot be read.
    bool Next(orvane_protocol::Message* request);

    void SendReady(uint32_t bits, uint32_t parameterCount, const std::wstring& pluginFile);
    void SendFrameDone(uint64_t sequence, bool delivered);
    // A failure that ends the run: one Failed reply of its code and message,
    // then the process ends with the code (a handler already ending it sends
    // its own reply).
    [[noreturn]] void EndWith(const ToolError& error);
    // From a handler ending the process: formats on the stack, takes no lock.
    void SendFailedNow(uint32_t exitCode, orvane_protocol::FailureKind kind, const wchar_t* call,
                       const wchar_t* fault, const wchar_t* message);

private:
    void Send(const uint8_t* bytes, size_t size);

    HANDLE m_in;
    HANDLE m_out;
    SRWLOCK m_sendLock = SRWLOCK_INIT;
    uint8_t m_payload[orvane_protocol::kMaxPayload];
    orvane_protocol::Message m_reply;  // kept, so sending allocates nothing per frame
    uint8_t m_replyBytes[orvane_protocol::kHeaderBytes + orvane_protocol::kMaxPayload];
};

#endif

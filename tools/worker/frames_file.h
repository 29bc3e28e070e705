/*
 * FramesFile: the frames file orvane.so made, mapped into the worker. It
 * is opened by its Windows path (a Linux memfd or /dev/shm file seen through
 * Wine's Z: drive) and mapped whole, shared, so what either side writes the
 * other reads without a copy.
 */
#ifndef ORVANE_TOOLS_WORKER_FRAMES_FILE_H
#define ORVANE_TOOLS_WORKER_FRAMES_FILE_H

#include <windows.h>

#include <string>

#include "protocol/frame_protocol.h"

class FramesFile {
public:
    // ToolError(Failed) when the file does not open, is smaller than the
    // layout's or cannot be mapped.
    FramesFile(const std::wstring& path, const orvane_protocol::FrameLayout& layout);
    FramesFile(const FramesFile&) = delete;
    FramesFile& operator=(const FramesFile&) = delete;
    ~FramesFile();

    BYTE* Input() const { return m_view + m_layout.inputOffset; }
    BYTE* Output() const { return m_view + m_layout.outputOffset; }

private:
    void Close();

    const orvane_protocol::FrameLayout m_layout;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    BYTE* m_view = nullptr;
};

#endif

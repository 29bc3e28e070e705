/*
 * The AVI output file, see avi_writer.h.
 */
#include "avi_writer.h"

#include "tool_error.h"

namespace {

// The AVI file handler's class: chosen explicitly, so the output's extension
// (or a temporary name) does not decide which writer is used.
const CLSID kAviFileHandler = {0x00020000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace

AviWriter::AviWriter(const std::wstring& path, const BITMAPINFOHEADER& format, FrameRate rate)
    : m_frame_bytes(static_cast<LONG>(format.biSizeImage))
{
    CLSID handler = kAviFileHandler;
    HRESULT hr = AVIFileOpenW(&m_file, path.c_str(), OF_CREATE | OF_WRITE, &handler);
    if (FAILED(hr)) {
        m_file = nullptr;
        throw ToolError(ExitCode::OutputUnwritable, L"cannot create " + path + L": " + DescribeResult(hr));
    }

    AVISTREAMINFOW info = {};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    info.dwScale = rate.scale;
    info.dwRate = rate.rate;
    info.dwSuggestedBufferSize = format.biSizeImage;
    info.rcFrame.right = format.biWidth;
    info.rcFrame.bottom = format.biHeight < 0 ? -format.biHeight : format.biHeight;
    hr = AVIFileCreateStreamW(m_file, &m_stream, &info);
    if (SUCCEEDED(hr)) {
        BITMAPINFOHEADER header = format;
        hr = AVIStreamSetFormat(m_stream, 0, &header, sizeof header);
    }
    if (FAILED(hr)) {
        if (m_stream) AVIStreamRelease(m_stream);
        AVIFileRelease(m_file);
        m_stream = nullptr;
        m_file = nullptr;
        throw ToolError(ExitCode::OutputUnwritable,
                        L"cannot set up the video stream in " + path + L": " + DescribeResult(hr));
    }
}

AviWriter::~AviWriter()
{
    if (m_stream) AVIStreamRelease(m_stream);
    if (m_file) AVIFileRelease(m_file);
}

HRESULT AviWriter::WriteFrame(const void* bytes, LONG length)
{
    HRESULT hr =
        AVIStreamWrite(m_stream, m_frames, 1, const_cast<void*>(bytes), length, AVIIF_KEYFRAME, nullptr, nullptr);
    if (SUCCEEDED(hr)) InterlockedIncrement(&m_frames);
    return hr;
}

void AviWriter::Close()
{
    if (m_stream) AVIStreamRelease(m_stream);
    m_stream = nullptr;
    if (m_file) AVIFileRelease(m_file);
    m_file = nullptr;
}

/*
 * The AVI output file, see avi_writer.h.
 */
#include "avi_writer.h"

#include "tool_error.h"

#include <initializer_list>
#include <numeric>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100 ns units

// round(a / b) for a, b > 0.
int64_t RoundedQuotient(int64_t a, int64_t b) { return (a + b / 2) / b; }

// The AVI file handler's class: chosen explicitly, so the output's extension
// (or a temporary name) does not decide which writer is used.
const CLSID kAviFileHandler = {0x00020000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace

FrameRate FrameRateFromDuration(int64_t avg_time_per_frame)
{
    FrameRate result;
    if (avg_time_per_frame <= 0) return result;
    for (int64_t scale : {1, 1001}) {
        int64_t rate = RoundedQuotient(kUnitsPerSecond * scale, avg_time_per_frame);
        // Sources round or truncate the duration: either way it is within one unit.
        int64_t error = RoundedQuotient(kUnitsPerSecond * scale, rate > 0 ? rate : 1) - avg_time_per_frame;
        if (rate > 0 && rate <= 0xFFFFFFFF && error >= -1 && error <= 1) {
            result.rate = static_cast<uint32_t>(rate);
            result.scale = static_cast<uint32_t>(scale);
            return result;
        }
    }
    int64_t divisor = std::gcd(kUnitsPerSecond, avg_time_per_frame);
    int64_t scale = avg_time_per_frame / divisor;
    if (scale > 0xFFFFFFFF) return result;  // too long a frame for the AVI header: keep the default
    result.rate = static_cast<uint32_t>(kUnitsPerSecond / divisor);
    result.scale = static_cast<uint32_t>(scale);
    return result;
}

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

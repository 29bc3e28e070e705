/*
 * The tool's source of uncompressed AVI files, see avi_source.h.
 */
#include "tools/orvane/filters/avi_source.h"

#include "tools/host/adopt_reference.h"

#include <algorithm>
#include <new>

using Microsoft::WRL::ComPtr;

namespace {

// Not registered anywhere: the tool creates the source itself.
const CLSID CLSID_OrvaneAviSource = {0x3b5e8c21, 0x7d4f, 0x4a90, {0x9e, 0x1b, 0x52, 0x6c, 0x0d, 0x8a, 0x3f, 0x47}};

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;  // 100 ns units
constexpr LONG kBufferAlign = 64;  // whole cache lines for the plug-in's vector loops

}  // namespace

FileBytes::~FileBytes()
{
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

// Meant to be called once per object, since m_file is overwritten without closing an earlier
// handle. The size is taken here and not again, so Size() does not follow a file that grows later.
bool FileBytes::Open(const std::wstring& path)
{
    // No FILE_FLAG_SEQUENTIAL_SCAN: under Wine it sends every read through the wineserver.
    m_file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // The handle stays in m_file on this failure too; the destructor closes it.
    if (!GetFileSizeEx(m_file, &size)) return false;
    m_size = static_cast<uint64_t>(size.QuadPart);
    return true;
}

// m_pointer mirrors the handle's real file pointer, so all reads and moves of m_file have to go
// through here. Anything else that moved the pointer would make the comparison below skip a seek
// it needs.
bool FileBytes::ReadAt(uint64_t offset, void* bytes, uint32_t size)
{
    // Under Wine a read at an OVERLAPPED offset costs a wineserver round trip
    // (about 30 us); moving the file pointer costs none, and a frame's chunk
    // header and data follow each other without moving it.
    if (offset != m_pointer) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) return false;
        m_pointer = offset;
    }
    DWORD read = 0;
    const BOOL ok = ReadFile(m_file, bytes, size, &read, nullptr);
    // Adds the bytes that arrived rather than the bytes asked for, so the mirror still holds after
    // a short read.
    m_pointer += read;
    if (!ok) return false;
    if (read == size) return true;
    // ReadFile reports success for a read cut short by the end of the file. Without an error set
    // here, FillBuffer could turn a last error of 0 into S_OK and pass on a sample that was never
    // filled.
    SetLastError(ERROR_HANDLE_EOF);
    return false;
}

CAviSourcePin::CAviSourcePin(CAviSource* pSource, HRESULT* phr)
    : CSourceStream(TEXT("AVI source output pin"), phr, pSource, L"Output"), m_pSource(pSource)
{
    // Has the connection propose the type from GetMediaType before it tries the ones the
    // downstream pin prefers.
    m_bTryMyTypesFirst = true;
}

STDMETHODIMP CAviSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAviSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0) return E_INVALIDARG;
    // Position 0 is the one type on offer; this success code is how an enumeration learns that it
    // has reached the end.
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    const AviVideo& video = m_pSource->Video();
    // Rounded, as DirectShow writes NTSC's 1001 / 30000 s: 333667.
    const REFERENCE_TIME frame_time =
        video.rate && video.scale
            ? static_cast<REFERENCE_TIME>((uint64_t{video.scale} * kUnitsPerSecond + video.rate / 2) / video.rate)
            : 0;
    // frame_bytes is the bitmap size of the stream's width and height.
    VIDEOINFOHEADER* info = SetRgb24VideoType(pMediaType, video.width, video.height, frame_time);
    if (!info) return E_OUTOFMEMORY;
    // frame_time is 0 without a rate, and also when the rate is so high that it rounds to 0; the
    // test keeps the division valid. A 640 x 480 frame of 921600 bytes at 333667 units gives
    // 220962816 bits per second. A 3840 x 2160 stream at 30 frames per second needs about 5.97
    // billion, more than a DWORD holds, and is written as 0xFFFFFFFF.
    if (frame_time > 0)
        info->dwBitRate = static_cast<DWORD>(
            std::min<uint64_t>(0xFFFFFFFFu, uint64_t{video.frame_bytes} * 8 * kUnitsPerSecond / frame_time));
    info->bmiHeader.biXPelsPerMeter = video.x_pels_per_meter;
    info->bmiHeader.biYPelsPerMeter = video.y_pels_per_meter;
    return S_OK;
}

HRESULT CAviSourcePin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    const VIDEOINFOHEADER* info = VideoInfoOf(*pmt, MEDIASUBTYPE_RGB24);
    if (!info) return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& bitmap = info->bmiHeader;
    const AviVideo& video = m_pSource->Video();
    // The height is compared with its sign: a top-down file of -480 refuses a type of 480, because
    // FillBuffer copies the rows in file order and never turns them over. Frame time and bit rate
    // are left out of the comparison.
    if (bitmap.biWidth != video.width || bitmap.biHeight != video.height || bitmap.biBitCount != 24 ||
        bitmap.biCompression != BI_RGB)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CAviSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    // The cast cannot go negative, as frame_bytes is at most 2^31 - 1.
    const LONG frame = static_cast<LONG>(m_pSource->Video().frame_bytes);
    pRequest->cBuffers = std::max<LONG>(pRequest->cBuffers, 1);
    pRequest->cbBuffer = frame;
    // Raises a smaller alignment and keeps a larger one: 1 becomes 64, 128 stays 128.
    pRequest->cbAlign = std::max(pRequest->cbAlign, kBufferAlign);
    ALLOCATOR_PROPERTIES granted = {};
    HRESULT hr = pAlloc->SetProperties(pRequest, &granted);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and still grant less than was asked. FillBuffer relies on this
    // check when it reads a whole frame into the buffer.
    return granted.cBuffers >= 1 && granted.cbBuffer >= frame ? S_OK : E_FAIL;
}

HRESULT CAviSourcePin::InitAllocator(IMemAllocator** ppAlloc)
{
    return CMemAllocator::Create(ppAlloc);
}

HRESULT CAviSourcePin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES request = {};
    // The result is ignored on purpose: a pin without requirements leaves the request at zero, and
    // the next line and DecideBufferSize fill in usable values.
    pPin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) request.cbAlign = 1;
    HRESULT hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr)) hr = DecideBufferSize(*ppAlloc, &request);
    // FALSE says the samples are not read-only, so downstream may change them in place.
    if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
    // Gives back our allocator before the base class chooses one, which will overwrite the
    // pointer.
    if (*ppAlloc) (*ppAlloc)->Release();
    *ppAlloc = nullptr;
    // A downstream pin that insists on its own allocator gets its way.
    return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
}

HRESULT CAviSourcePin::OnThreadStartPlay()
{
    const AviVideo& video = m_pSource->Video();
    // Interlocked because GetCurrentPosition and FramesDelivered read the counter from other
    // threads, and a plain 64-bit store can be torn in a 32-bit process.
    InterlockedExchange64(&m_NextFrame, 0);
    m_pSource->m_StreamFailure.clear();
    m_pSource->m_dwStreamError = 0;
    // Replaces the walk of an earlier run, which would go on from wherever that run stopped. It
    // has to exist before the first FillBuffer, which uses it unchecked.
    m_Frames.emplace(m_pSource->m_File, video);
    // A file without a known length gets a segment with an open end, MAXLONGLONG.
    DeliverNewSegment(0, HaveDuration() ? FrameTime(video.frame_count) : MAXLONGLONG, 1.0);
    return S_OK;
}

HRESULT CAviSourcePin::FillBuffer(IMediaSample* pSample)
{
    const AviVideo& video = m_pSource->Video();
    // Exchanging 0 for 0 never changes the value; it is an atomic 64-bit read.
    const uint64_t n = static_cast<uint64_t>(InterlockedCompareExchange64(&m_NextFrame, 0, 0));
    AviFrame frame;
    // A file cut short still ends its stream: the frames before the cut are whole.
    if (!m_Frames->Next(&frame)) return S_FALSE;
    if (frame.size != video.frame_bytes) {
        // An uncompressed frame is whole or it is no frame: a shorter one
        // would shift the picture, a longer one hide where the next starts.
        const uint64_t rows = video.height < 0 ? 0 - static_cast<int64_t>(video.height) : video.height;
        // Frames count from 0 in the message, so the first one in the file is frame 0.
        m_pSource->m_StreamFailure = L"INPUT's frame " + std::to_wstring(n) + L" has " + std::to_wstring(frame.size) +
                                     L" bytes, not the " + std::to_wstring(video.frame_bytes) + L" of a " +
                                     std::to_wstring(video.width) + L" x " + std::to_wstring(rows) + L" frame";
        return VFW_E_INVALID_FILE_FORMAT;
    }
    BYTE* bytes = nullptr;
    pSample->GetPointer(&bytes);
    // The size test above makes frame.size equal to frame_bytes, which DecideBufferSize made sure
    // a buffer can hold.
    if (!m_pSource->m_File.ReadAt(frame.offset, bytes, frame.size)) {
        // Fetched before the message is built, since allocating strings may change the last error.
        const DWORD error = GetLastError();
        m_pSource->m_StreamFailure = L"cannot read INPUT's frame " + std::to_wstring(n);
        m_pSource->m_dwStreamError = error;
        return HRESULT_FROM_WIN32(error);
    }
    pSample->SetActualDataLength(static_cast<long>(frame.size));
    if (video.rate != 0 && video.scale != 0) {
        // The stop time is computed just like the next frame's start, so neighbouring samples meet
        // without a gap or overlap.
        REFERENCE_TIME start = FrameTime(n), stop = FrameTime(n + 1);
        pSample->SetTime(&start, &stop);
    }
    LONGLONG media_start = static_cast<LONGLONG>(n), media_stop = media_start + 1;
    pSample->SetMediaTime(&media_start, &media_stop);
    pSample->SetSyncPoint(TRUE);
    pSample->SetDiscontinuity(n == 0);
    // Moves on only once the sample is complete, so after a failed read the counter still names
    // the frame that failed. Deliver runs after this, so the count includes a frame that is still
    // being delivered.
    InterlockedExchange64(&m_NextFrame, static_cast<LONGLONG>(n + 1));
    return S_OK;
}

HRESULT CAviSourcePin::Deliver(IMediaSample* pSample)
{
    HRESULT hr = CSourceStream::Deliver(pSample);
    // Downstream wants no more: the stream ends here.
    if (hr == S_FALSE) DeliverEndOfStream();
    // Refused while the graph stops is the normal end; otherwise the graph must hear of it.
    if (FAILED(hr) && !Stopping()) m_pSource->NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

REFERENCE_TIME CAviSourcePin::FrameTime(uint64_t n) const
{
    const AviVideo& video = m_pSource->Video();
    if (video.rate == 0 || video.scale == 0) return 0;
    // n * scale / rate seconds, exact: n * scale stays within 64 bits for any 32-bit n and scale.
    const uint64_t units = n * video.scale;
    // Whole seconds and the remainder are scaled apart, because units * kUnitsPerSecond could
    // overflow 64 bits. With rate 30000 and scale 1001, frame 100 has 100100 units: 3 whole
    // seconds and 10100 left over, so 30000000 + 3366666 = 33366666. The result is cut off, not
    // rounded, and as it comes from n itself the error does not add up over the frames.
    return static_cast<REFERENCE_TIME>(units / video.rate * kUnitsPerSecond +
                                       units % video.rate * kUnitsPerSecond / video.rate);
}

bool CAviSourcePin::HaveDuration() const
{
    const AviVideo& video = m_pSource->Video();
    return video.frame_count != 0 && video.rate != 0 && video.scale != 0;
}

STDMETHODIMP CAviSourcePin::GetCapabilities(DWORD* pCapabilities)
{
    if (!pCapabilities) return E_POINTER;
    *pCapabilities = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

STDMETHODIMP CAviSourcePin::SetTimeFormat(const GUID* pFormat)
{
    if (pFormat && IsEqualGUID(*pFormat, TIME_FORMAT_NONE)) return S_OK;
    return CMediaTimeSeeking::SetTimeFormat(pFormat);
}

STDMETHODIMP CAviSourcePin::GetDuration(LONGLONG* pDuration)
{
    if (!pDuration) return E_POINTER;
    if (!HaveDuration()) return E_NOTIMPL;
    *pDuration = FrameTime(m_pSource->Video().frame_count);
    return S_OK;
}

STDMETHODIMP CAviSourcePin::GetStopPosition(LONGLONG* pStop)
{
    // Playback runs to the end of the file, so the stop position is the duration, and is E_NOTIMPL
    // in the same cases.
    return GetDuration(pStop);
}

// This is how far reading has come; it runs ahead of the renderer by the samples still queued
// there. Without a rate it stays 0.
STDMETHODIMP CAviSourcePin::GetCurrentPosition(LONGLONG* pCurrent)
{
    if (!pCurrent) return E_POINTER;
    *pCurrent = FrameTime(static_cast<uint64_t>(InterlockedCompareExchange64(&m_NextFrame, 0, 0)));
    return S_OK;
}

STDMETHODIMP CAviSourcePin::SetPositions(LONGLONG*, DWORD dwCurrentFlags, LONGLONG*, DWORD dwStopFlags)
{
    // Masking leaves out modifier bits such as AM_SEEKING_ReturnTime, so they do not turn a call
    // that moves nothing into a refusal.
    const DWORD positioning = AM_SEEKING_PositioningBitsMask;
    if ((dwCurrentFlags & positioning) == AM_SEEKING_NoPositioning &&
        (dwStopFlags & positioning) == AM_SEEKING_NoPositioning)
        return S_OK;
    return E_NOTIMPL;
}

STDMETHODIMP CAviSourcePin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    if (!pCurrent || !pStop) return E_POINTER;
    GetCurrentPosition(pCurrent);
    // An unknown duration becomes an open end here and in GetAvailable, instead of failing the
    // whole call.
    if (FAILED(GetStopPosition(pStop))) *pStop = MAXLONGLONG;
    return S_OK;
}

STDMETHODIMP CAviSourcePin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    if (!pEarliest || !pLatest) return E_POINTER;
    *pEarliest = 0;
    if (FAILED(GetDuration(pLatest))) *pLatest = MAXLONGLONG;
    return S_OK;
}

STDMETHODIMP CAviSourcePin::SetRate(double dRate)
{
    return dRate == 1.0 ? S_OK : E_NOTIMPL;
}

CAviSource::CAviSource() : CSource(TEXT("AVI source"), nullptr, CLSID_OrvaneAviSource) {}

CAviSource::~CAviSource() = default;

uint64_t CAviSource::FramesDelivered() const
{
    // m_pPin is set before Open hands a source out, so it needs no null check.
    return static_cast<uint64_t>(InterlockedCompareExchange64(&m_pPin->m_NextFrame, 0, 0));
}

ComPtr<CAviSource> CAviSource::Open(const std::wstring& path, std::string* reason, AviVerdict* verdict)
{
    AviVerdict ignored;
    if (!verdict) verdict = &ignored;
    *verdict = AviVerdict::ForPlatform;
    CAviSource* created = new (std::nothrow) CAviSource();
    if (!created) {
        *reason = "out of memory";
        return nullptr;
    }
    // A new object starts with a count of 0. This takes the one reference the ComPtr then owns, so
    // each early return below destroys the source and closes its file.
    created->NonDelegatingAddRef();
    ComPtr<CAviSource> source = AdoptReference(created);
    if (!source->m_File.Open(path)) {
        *reason = "cannot open the file";
        return nullptr;
    }
    *verdict = ReadAviVideo(source->m_File, &source->m_Video, reason);
    if (*verdict != AviVerdict::Read) return nullptr;
    HRESULT hr = S_OK;
    // The source owns its pin from here on.
    CAviSourcePin* pin = new (std::nothrow) CAviSourcePin(created, &hr);
    if (!pin || FAILED(hr)) {
        // A pin whose constructor failed before the source listed it has no owner and is deleted
        // here; a listed one goes with the source. *verdict is still Read on this path, so callers
        // must test the returned pointer.
        if (pin && created->FindPinNumber(pin) < 0) delete pin;
        *reason = "out of memory";
        return nullptr;
    }
    source->m_pPin = pin;
    return source;
}

namespace {

// Holds its own reference to the filter, so the counts and the failure text can be read after the
// graph has let go of it. Filter() returns a borrowed pointer without adding a reference.
class CAviInput : public AviInput {
public:
    explicit CAviInput(ComPtr<CAviSource> source) : m_source(std::move(source)) {}
    IBaseFilter* Filter() override { return m_source.Get(); }
    bool HasAudio() const override { return m_source->Video().has_audio; }
    uint64_t FramesDelivered() const override { return m_source->FramesDelivered(); }
    std::wstring StreamFailure() const override { return m_source->StreamFailure(); }
    DWORD StreamError() const override { return m_source->StreamError(); }

private:
    ComPtr<CAviSource> m_source;
};

}  // namespace

std::unique_ptr<AviInput> OpenAviInput(const std::wstring& path, std::string* reason, AviVerdict* verdict)
{
    ComPtr<CAviSource> source = CAviSource::Open(path, reason, verdict);
    if (!source) return nullptr;
    return std::make_unique<CAviInput>(std::move(source));
}

/*
 * The effect graph, see effect_graph.h.
 */
#include "tools/orvane/graph/effect_graph.h"

#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"

#include <uuids.h>

#include <cstring>
#include <cwchar>
#include <vector>

using Microsoft::WRL::ComPtr;

// The format block and the pUnk reference belong to the type and go first, since their pointers
// are read from the structure that is freed last.
void MediaTypeDeleter::operator()(AM_MEDIA_TYPE* type) const
{
    CoTaskMemFree(type->pbFormat);
    if (type->pUnk) type->pUnk->Release();
    CoTaskMemFree(type);
}

namespace {

[[noreturn]] void GraphError(const std::wstring& what, HRESULT hr)
{
    throw ToolError(ExitCode::Failed, what + L": " + DescribeResult(hr));
}

// The VIDEOINFOHEADER of a video type, or null when its format block is not one.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type)
{
    // The length is tested before the cast, so a block too short for the header gives null and
    // callers can read every field of the result.
    if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction)
{
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> pin_enum;
    if (FAILED(filter->EnumPins(&pin_enum))) return pins;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the previous pin before the next is written over it. The copy
    // in the vector holds its own reference. A failed enumeration simply gives an empty list.
    while (pin_enum->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pin_direction;
        if (SUCCEEDED(pin->QueryDirection(&pin_direction)) && pin_direction == direction) pins.push_back(pin);
    }
    return pins;
}

std::vector<MediaTypePtr> Types(IPin* pin)
{
    // Each type is owned from the moment it is stored. The limit of 64 ends the loop even for a
    // pin whose enumerator never runs out.
    std::vector<MediaTypePtr> types;
    ComPtr<IEnumMediaTypes> type_enum;
    if (FAILED(pin->EnumMediaTypes(&type_enum))) return types;
    AM_MEDIA_TYPE* type = nullptr;
    while (types.size() < 64 && type_enum->Next(1, &type, nullptr) == S_OK) types.emplace_back(type);
    return types;
}

std::vector<ComPtr<IBaseFilter>> Filters(IGraphBuilder* graph)
{
    // The result is a snapshot with its own references, so callers may add filters to the graph
    // while walking it without upsetting an enumerator.
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> filter_enum;
    if (FAILED(graph->EnumFilters(&filter_enum))) return filters;
    ComPtr<IBaseFilter> filter;
    while (filter_enum->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) filters.push_back(filter);
    return filters;
}

// Takes the first pin in that direction and ignores further ones; only a filter with none is an
// error.
ComPtr<IPin> OnlyPin(IBaseFilter* filter, PIN_DIRECTION direction, const wchar_t* filter_name)
{
    std::vector<ComPtr<IPin>> pins = Pins(filter, direction);
    if (pins.empty())
        throw ToolError(ExitCode::Failed, std::wstring(filter_name) + L" has no " +
                                              (direction == PINDIR_INPUT ? L"input" : L"output") + L" pin");
    return pins.front();
}

// A subtype as users know it: a FOURCC ('H264'), an RGB layout, or the GUID.
std::wstring DescribeSubtype(const GUID& subtype)
{
    // A FOURCC subtype is this GUID with the code in Data1, so only the other three fields are
    // compared.
    static const GUID kFourCCBase = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    if (subtype.Data2 == kFourCCBase.Data2 && subtype.Data3 == kFourCCBase.Data3 &&
        std::memcmp(subtype.Data4, kFourCCBase.Data4, sizeof subtype.Data4) == 0) {
        wchar_t text[48];
        const unsigned long code = subtype.Data1;
        bool printable = true;
        // The code's first character is its lowest byte: 'H264' is 0x34363248, and 0x48 is the H.
        // One byte outside 0x20 to 0x7E makes the whole code print as hex, as 1 does: FOURCC
        // 0x00000001.
        for (int shift = 0; shift < 32; shift += 8) {
            unsigned char c = static_cast<unsigned char>(code >> shift);
            printable = printable && c >= 0x20 && c < 0x7F;
        }
        if (printable)
            std::swprintf(text, 48, L"'%c%c%c%c' (FOURCC)", static_cast<int>(code & 0xFF),
                          static_cast<int>((code >> 8) & 0xFF), static_cast<int>((code >> 16) & 0xFF),
                          static_cast<int>(code >> 24));
        else
            std::swprintf(text, 48, L"FOURCC 0x%08lX", code);
        return text;
    }
    struct Named {
        const GUID* subtype;
        const wchar_t* name;
    };
    const Named kNames[] = {{&MEDIASUBTYPE_RGB24, L"RGB24"},   {&MEDIASUBTYPE_RGB32, L"RGB32"},
                            {&MEDIASUBTYPE_ARGB32, L"ARGB32"}, {&MEDIASUBTYPE_RGB565, L"RGB565"},
                            {&MEDIASUBTYPE_RGB555, L"RGB555"}, {&MEDIASUBTYPE_RGB8, L"RGB8"}};
    for (const Named& named : kNames)
        if (*named.subtype == subtype) return named.name;
    wchar_t text[64];
    // A GUID in text takes 39 characters with its braces and terminator, so 64 are enough.
    StringFromGUID2(subtype, text, 64);
    return std::wstring(L"subtype ") + text;
}

// The video types a pin offers, and whether it offers any sound.
void CollectStreamTypes(IPin* pin, std::vector<GUID>* video_subtypes, bool* audio)
{
    // Results add up over calls: subtypes are appended, repeats included, and *audio is only ever
    // set to true. Callers can pass the same variables for many pins.
    for (const MediaTypePtr& type : Types(pin)) {
        if (type->majortype == MEDIATYPE_Video) {
            GUID subtype = type->subtype;
            const VIDEOINFOHEADER* video = VideoInfo(*type);
            // A FOURCC in biCompression says more than a generic subtype.
            if (video && video->bmiHeader.biCompression > 0xFF && subtype == GUID_NULL)
                subtype = {video->bmiHeader.biCompression, 0x0000, 0x0010,
                           {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
            video_subtypes->push_back(subtype);
        }
        if (type->majortype == MEDIATYPE_Audio) *audio = true;
    }
}

// After a failed connection: the streams INPUT holds, found by connecting
// its source to a parser the system offers for it (a splitter), which
// intelligent Connect took out again when nothing downstream fitted.
void FindStreams(IGraphBuilder* graph, IBaseFilter* source, std::vector<GUID>* video_subtypes, bool* audio)
{
    // A source that splits its own streams shows them on its pins directly. Only a pin that leads
    // with a byte stream needs a parser behind it.
    for (const ComPtr<IPin>& pin : Pins(source, PINDIR_OUTPUT)) {
        CollectStreamTypes(pin.Get(), video_subtypes, audio);
        std::vector<MediaTypePtr> types = Types(pin.Get());
        // Only the pin's first type decides whether it is a byte stream, and that type's subtype
        // selects the parsers to try.
        if (types.empty() || types.front()->majortype != MEDIATYPE_Stream) continue;
        ComPtr<IFilterMapper2> mapper;
        if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper))))
            return;
        GUID wanted[2] = {types.front()->majortype, types.front()->subtype};
        ComPtr<IEnumMoniker> monikers;
        // The merit bound leaves out filters registered as not to be used automatically. The call
        // can succeed without giving an enumerator when nothing matches, hence the test for null.
        if (FAILED(mapper->EnumMatchingFilters(&monikers, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, wanted, nullptr,
                                               nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr)) ||
            !monikers)
            continue;
        ComPtr<IMoniker> moniker;
        while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            ComPtr<IBaseFilter> parser;
            // On failure here the ComPtr lets go of the parser, and the next candidate is tried.
            if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                             reinterpret_cast<void**>(parser.GetAddressOf()))) ||
                FAILED(graph->AddFilter(parser.Get(), L"Parser")))
                continue;
            std::vector<ComPtr<IPin>> inputs = Pins(parser.Get(), PINDIR_INPUT);
            // The first parser that accepts the pin settles the matter. It stays in the graph, as
            // the caller is about to throw.
            if (!inputs.empty() && SUCCEEDED(graph->ConnectDirect(pin.Get(), inputs.front().Get(), nullptr))) {
                for (const ComPtr<IPin>& stream : Pins(parser.Get(), PINDIR_OUTPUT))
                    CollectStreamTypes(stream.Get(), video_subtypes, audio);
                return;
            }
            // A parser that didn't connect is taken out before the next is tried, so rejected ones
            // don't pile up in the graph.
            graph->RemoveFilter(parser.Get());
        }
    }
}

// The video FOURCC an AVI file's header names (strf biCompression, else
// strh fccHandler), for splitters that show no pin for a stream they cannot
// decode. 0 when the file is no AVI or names none.
uint32_t AviVideoFourCC(const std::wstring& path)
{
    // Sharing read, write and delete lets the open succeed beside other handles, such as the one
    // the source filter may still have.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // Only the first 64 KiB are searched; a header that lies further in is not found and gives 0.
    std::vector<uint8_t> head(64 * 1024);
    DWORD read = 0;
    if (!ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &read, nullptr)) read = 0;
    CloseHandle(file);
    // Cut to what was really read. A failed read leaves the vector empty, and the RIFF test below
    // then returns 0.
    head.resize(read);
    // Reads a little-endian value, or 0 when it would run past the end. The offsets below
    // therefore need no checks of their own, even when a tag was not found.
    auto u32 = [&](size_t at) {
        return at + 4 <= head.size() ? static_cast<uint32_t>(head[at] | head[at + 1] << 8 | head[at + 2] << 16 |
                                                             static_cast<uint32_t>(head[at + 3]) << 24)
                                     : 0u;
    };
    // Tries every byte position without following chunk sizes, and returns head.size() when the
    // tag is absent.
    auto find = [&](const char* tag, size_t from) {
        for (size_t at = from; at + 4 <= head.size(); ++at)
            if (std::memcmp(head.data() + at, tag, 4) == 0) return at;
        return head.size();
    };
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "AVI ", 4) != 0)
        return 0;
    for (size_t strh = find("strh", 12); strh < head.size(); strh = find("strh", strh + 4)) {
        // A chunk's data begins 8 bytes after its tag, past the tag and the size. The stream type
        // is the first field of strh and the handler the second, at 12.
        if (u32(strh + 8) != 0x73646976) continue;  // 'vids'
        const size_t strf = find("strf", strh + 8);
        // biCompression lies 16 bytes into the BITMAPINFOHEADER: three 4-byte fields and two
        // 2-byte ones come before it.
        const uint32_t compression = u32(strf + 8 + 16);
        // Small values are the BI_ constants, such as 0 for BI_RGB and 3 for BI_BITFIELDS, not a
        // FOURCC.
        if (compression > 0xFF) return compression;
        const uint32_t handler = u32(strh + 12);
        // The first video stream decides, even when it names no codec; later ones are not looked
        // at.
        return handler > 0xFF ? handler : 0;
    }
    return 0;
}

// Finds out why the connection failed and throws the message for it. hr is the failed connection's
// result, shown only when no video stream could be named.
[[noreturn]] void NotVideo(IGraphBuilder* graph, IBaseFilter* source, const std::wstring& input,
                           const std::wstring& input_name, HRESULT hr)
{
    std::vector<GUID> video;
    bool audio = false;
    FindStreams(graph, source, &video, &audio);
    // The file's own header is asked only when no pin showed video, because a splitter may hide a
    // stream it can't decode.
    if (video.empty())
        if (uint32_t fourcc = AviVideoFourCC(input))
            video.push_back({fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}});
    const std::wstring start = L"the platform cannot turn INPUT " + input_name + L" into RGB24 video: ";
    if (video.empty())
        throw ToolError(ExitCode::InputNotVideo,
                        start + (audio ? L"it holds sound but no video stream" : L"it shows no video stream") +
                            L" (" + DescribeResult(hr) + L")");
    throw ToolError(ExitCode::InputNotVideo,
                    start + L"its video stream is " + DescribeSubtype(video.front()) +
                        L", which no installed decoder turns into RGB24. Install one that decodes it: on Windows a "
                        L"DirectShow decoder (LAV Filters decodes most formats); under Wine GStreamer's plug-ins "
                        L"(Debian: gstreamer1.0-libav, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly)");
}

}  // namespace

EffectGraph::EffectGraph(const std::wstring& input, const std::wstring& input_name, IBaseFilter* filter,
                         Source source_choice)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
    if (FAILED(hr)) GraphError(L"cannot create a filter graph", hr);
    // A failure here leaves m_control null, which the test after the next call catches together
    // with m_events.
    m_graph.As(&m_control);
    m_graph->QueryInterface(IID_IMediaEvent,
                            reinterpret_cast<void**>(m_events.GetAddressOf()));  // no __uuidof in mingw
    if (!m_control || !m_events) throw ToolError(ExitCode::Failed, L"the filter graph has no media control");

    run_guard::SetActivity(L"opening INPUT " + input_name);
    // Uncompressed RGB24 AVI files come straight from our own source; the
    // platform reads everything else, but never an AVI file whose headers
    // cannot be video (its splitter may wait for ever on one).
    std::string not_ours;
    AviVerdict verdict = AviVerdict::ForPlatform;
    // The file is examined whatever source was asked for, because the verdict must be known before
    // the platform sees it.
    std::unique_ptr<AviInput> ours = OpenAviInput(input, &not_ours, &verdict);
    if (verdict == AviVerdict::Impossible)
        throw ToolError(ExitCode::InputNotVideo, L"INPUT " + input_name + L" cannot be video: " +
                                                     std::wstring(not_ours.begin(), not_ours.end()));
    // With another choice `ours` stays local: m_pAviInput remains null, and every later test of it
    // takes the platform's way.
    if (source_choice == Source::Fastest) m_pAviInput = std::move(ours);
    ComPtr<IBaseFilter> source = m_pAviInput ? m_pAviInput->Filter() : nullptr;
    if (source) {
        hr = m_graph->AddFilter(source.Get(), L"Source");
        if (FAILED(hr)) GraphError(L"cannot add the AVI source to the graph", hr);
    } else {
        hr = m_graph->AddSourceFilter(input.c_str(), L"Source", &source);
        if (FAILED(hr))
            throw ToolError(ExitCode::InputNotVideo,
                            L"the platform cannot read INPUT " + input_name + L" as media: " + DescribeResult(hr));
    }
    hr = m_graph->AddFilter(filter, L"Orvane");
    if (FAILED(hr)) GraphError(L"cannot add the Orvane filter to the graph", hr);
    ComPtr<IPin> filter_input = OnlyPin(filter, PINDIR_INPUT, L"the Orvane filter");
    // Kept for ConnectSink, which links it to the renderer later.
    m_pFilterOutput = OnlyPin(filter, PINDIR_OUTPUT, L"the Orvane filter");

    // The first source pin that can become RGB24 video; sources of several
    // streams (video and audio) have one pin each. Our source's one pin
    // connects directly, with nothing inserted between.
    run_guard::SetActivity(L"connecting INPUT " + input_name + L" to the Orvane filter" +
                           (m_pAviInput ? L"" : L" (in the platform's splitter)"));
    // This value stands when the source has no output pin at all, so that case is reported as a
    // failed connection too.
    HRESULT connected = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const ComPtr<IPin>& pin : Pins(source.Get(), PINDIR_OUTPUT)) {
        // Connect may insert splitters and decoders between the pins; ConnectDirect never does.
        connected = m_pAviInput ? m_graph->ConnectDirect(pin.Get(), filter_input.Get(), nullptr)
                                : m_graph->Connect(pin.Get(), filter_input.Get());
        if (SUCCEEDED(connected)) break;
    }
    run_guard::SetActivity(L"reading the frame format of INPUT " + input_name);
    // NotVideo always throws, so the code below can rely on a connected input.
    if (FAILED(connected)) NotVideo(m_graph.Get(), source.Get(), input, input_name, connected);

    // Enumerating the output's types is what hands the filter the frame size.
    std::vector<MediaTypePtr> proposals = Types(m_pFilterOutput.Get());
    // The first proposal is the one used: ConnectSink passes this same type on, so the format read
    // here is the format of the frames.
    if (!proposals.empty()) m_proposal = std::move(proposals.front());
    const VIDEOINFOHEADER* video = m_proposal ? VideoInfo(*m_proposal) : nullptr;
    if (!video || m_proposal->subtype != MEDIASUBTYPE_RGB24 || video->bmiHeader.biBitCount != 24)
        throw ToolError(ExitCode::Failed, L"the Orvane filter proposes no RGB24 output type");
    m_format = video->bmiHeader;
    // A negative height marks a top-down picture; -480 still means 480 rows.
    LONG rows = m_format.biHeight < 0 ? -m_format.biHeight : m_format.biHeight;
    // The size is worked out here instead of taken from the proposal. Rows are padded to a
    // multiple of 4 bytes: a width of 5 gives 15 bytes, (15 + 3) / 4 * 4 = 16, times the number of
    // rows.
    m_format.biSizeImage = static_cast<DWORD>((m_format.biWidth * 3 + 3) / 4 * 4 * rows);
    m_tFrameDuration = video->AvgTimePerFrame;
}

// Covers an owner that leaves by an exception while frames are still coming. After an explicit
// Stop it does nothing.
EffectGraph::~EffectGraph()
{
    Stop();
}

bool EffectGraph::HasAudio() const
{
    // Our source has no pin for sound, so looking through the graph would miss it; the reader's
    // answer is used instead.
    if (m_pAviInput) return m_pAviInput->HasAudio();
    bool audio = false;
    std::vector<GUID> video;
    for (const ComPtr<IBaseFilter>& filter : Filters(m_graph.Get()))
        for (const ComPtr<IPin>& pin : Pins(filter.Get(), PINDIR_OUTPUT)) CollectStreamTypes(pin.Get(), &video, &audio);
    return audio;
}

HRESULT EffectGraph::RenderAudio()
{
    // S_FALSE stands for no sound found, and is told apart from S_OK, which means all the sound
    // pins found were rendered.
    HRESULT result = S_FALSE;
    for (const ComPtr<IBaseFilter>& filter : Filters(m_graph.Get()))
        for (const ComPtr<IPin>& pin : Pins(filter.Get(), PINDIR_OUTPUT)) {
            ComPtr<IPin> peer;
            // A connected pin already has its place in the graph, and Render works on an open one.
            if (pin->ConnectedTo(&peer) == S_OK) continue;
            std::vector<GUID> video;
            bool audio = false;
            CollectStreamTypes(pin.Get(), &video, &audio);
            if (!audio) continue;
            const HRESULT hr = m_graph->Render(pin.Get());
            // The first failure is kept and a later success doesn't hide it: S_OK, E_FAIL, S_OK
            // gives E_FAIL. Other success codes, such as a partial rendering, count as S_OK.
            if (result == S_FALSE || (SUCCEEDED(result) && FAILED(hr))) result = FAILED(hr) ? hr : S_OK;
        }
    return result;
}

void EffectGraph::ConnectSink(ISampleGrabberCB* callback)
{
    // A frame leaves the filter when it reaches the renderer: the count a
    // crash message gives is of frames the plug-in has finished, not of those
    // written, which follow on the renderer's own thread.
    ComPtr<IBaseFilter> renderer = CreateFrameRenderer(callback, run_guard::NoteFrame);
    // CreateFrameRenderer reports lack of memory as null and doesn't throw.
    if (!renderer) throw ToolError(ExitCode::Failed, L"out of memory");
    HRESULT hr = m_graph->AddFilter(renderer.Get(), L"Frame Renderer");
    if (FAILED(hr)) GraphError(L"cannot add the frame renderer to the graph", hr);
    // Exactly the proposal: another type would not match the format being written.
    run_guard::SetActivity(L"connecting the Orvane filter's output");
    hr = m_graph->ConnectDirect(m_pFilterOutput.Get(),
                                OnlyPin(renderer.Get(), PINDIR_INPUT, L"the frame renderer").Get(), m_proposal.get());
    if (FAILED(hr)) GraphError(L"cannot connect the Orvane filter to the frame renderer", hr);
}

// Gives 0 when the length can't be found, so callers must read 0 as unknown and not as an empty
// stream.
LONGLONG EffectGraph::ExpectedFrames() const
{
    ComPtr<IMediaSeeking> seeking;
    if (FAILED(m_graph.As(&seeking))) return 0;
    LONGLONG duration = 0;
    // In frames when the source counts them; else from the duration.
    if (seeking->IsFormatSupported(&TIME_FORMAT_FRAME) == S_OK &&
        SUCCEEDED(seeking->SetTimeFormat(&TIME_FORMAT_FRAME))) {
        HRESULT hr = seeking->GetDuration(&duration);
        // Set back whatever GetDuration said, because the division below needs the duration in
        // units of 100 ns.
        seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        if (SUCCEEDED(hr) && duration > 0) return duration;
    }
    if (m_tFrameDuration <= 0 || FAILED(seeking->GetDuration(&duration)) || duration <= 0) return 0;
    // Half a frame is added so that the division rounds to the nearest: 10000000 at 333667 a frame
    // is 29.97, which would be cut to 29 but comes out as 30.
    return (duration + m_tFrameDuration / 2) / m_tFrameDuration;
}

LONGLONG EffectGraph::SourceFrames() const
{
    // -1 tells that the platform reads the file and nobody counts; 0 means our source has
    // delivered nothing yet.
    return m_pAviInput ? static_cast<LONGLONG>(m_pAviInput->FramesDelivered()) : -1;
}

void EffectGraph::Run()
{
    ComPtr<IMediaFilter> media_filter;
    HRESULT hr = m_graph.As(&media_filter);
    // Without a clock, frames move as fast as the filters can take them. It is set before Run,
    // while nothing is streaming.
    if (SUCCEEDED(hr)) hr = media_filter->SetSyncSource(nullptr);
    if (FAILED(hr)) GraphError(L"cannot run the graph without a clock", hr);
    run_guard::SetActivity(L"starting the graph");
    // Set before Run, since frames can reach the filter before Run returns; a failure below takes
    // it back.
    run_guard::SetStreaming(true);
    hr = m_control->Run();
    if (FAILED(hr)) {
        run_guard::SetStreaming(false);
        GraphError(L"the graph does not run", hr);
    }
    m_running = true;
    run_guard::SetActivity(L"waiting for frames");
}

// Waits at most the given time, then handles all events that have come. False means the stream
// goes on, so the caller has to call again.
bool EffectGraph::WaitForEnd(DWORD milliseconds)
{
    OAEVENT handle = 0;
    // The handle belongs to the graph and must not be closed here. Without one the wait is a plain
    // sleep, and events are still picked up afterwards.
    if (SUCCEEDED(m_events->GetEventHandle(&handle)) && handle)
        WaitForSingleObject(reinterpret_cast<HANDLE>(handle), milliseconds);
    else
        Sleep(milliseconds);
    long code;
    LONG_PTR param1, param2;
    bool ended = false;
    while (m_events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        // Copied first, because the parameters must not be used once they have been freed. Freeing
        // before the tests means no throw below can leak them.
        HRESULT reason = static_cast<HRESULT>(param1);
        m_events->FreeEventParams(code, param1, param2);
        // The loop goes on after the end of stream, so an error waiting in the same batch still
        // throws.
        if (code == EC_COMPLETE) ended = true;
        // When our source knows what went wrong, its description replaces the graph's general code
        // and the exit code blames the input. Otherwise the next test reports the abort.
        if ((code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED) && m_pAviInput &&
            !m_pAviInput->StreamFailure().empty()) {
            const DWORD error = m_pAviInput->StreamError();
            // The system's text is added only for a nonzero error; 0 means the description says it
            // all.
            throw ToolError(ExitCode::InputUnreadable,
                            m_pAviInput->StreamFailure() + (error ? L": " + DescribeLastError(error) : L""));
        }
        if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED)
            GraphError(L"the graph stopped streaming", reason);
        if (code == EC_USERABORT) throw ToolError(ExitCode::Failed, L"the graph was stopped");
    }
    return ended;
}

void EffectGraph::Stop()
{
    // Makes repeated calls harmless, the destructor's among them.
    if (!m_running) return;
    run_guard::SetActivity(L"stopping the graph");
    m_control->Stop();
    m_running = false;
    // Cleared only after the graph's Stop has returned, since filters may still be working on a
    // frame until then.
    run_guard::SetStreaming(false);
}

/*
 * The effect graph, see effect_graph.h.
 */
#include "effect_graph.h"

#include "tool_error.h"

#include <uuids.h>

#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

[[noreturn]] void GraphError(const std::wstring& what, HRESULT hr)
{
    throw ToolError(ExitCode::Failed, what + L": " + DescribeResult(hr));
}

// The filter's pins of one direction, in the order it enumerates them. A failed enumeration looks
// the same as having no pins; callers turn the empty list into their own error.
std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION direction)
{
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> pin_enum;
    if (FAILED(filter->EnumPins(&pin_enum))) return pins;
    ComPtr<IPin> pin;
    // Releases the previous pin before Next overwrites the pointer; the vector keeps its own
    // reference to those it took.
    while (pin_enum->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pin_direction;
        if (SUCCEEDED(pin->QueryDirection(&pin_direction)) && pin_direction == direction) pins.push_back(pin);
    }
    return pins;
}

// Throws when there is no such pin, so callers may use the result unchecked. Further pins are
// ignored: the first enumerated one wins.
ComPtr<IPin> OnlyPin(IBaseFilter* filter, PIN_DIRECTION direction, const wchar_t* filter_name)
{
    std::vector<ComPtr<IPin>> pins = Pins(filter, direction);
    if (pins.empty())
        throw ToolError(ExitCode::Failed, std::wstring(filter_name) + L" has no " +
                                              (direction == PINDIR_INPUT ? L"input" : L"output") + L" pin");
    return pins.front();
}

// The first type the pin proposes.
MediaTypePtr FirstProposal(IPin* pin)
{
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(pin->EnumMediaTypes(&types)) || types->Next(1, &type, nullptr) != S_OK) return nullptr;
    return MediaTypePtr(type);
}

}  // namespace

EffectGraph::EffectGraph(const std::wstring& input, IBaseFilter* filter)
{
    // Needs COM initialised on the calling thread, or this fails before anything is built.
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
    if (FAILED(hr)) GraphError(L"cannot create a filter graph", hr);
    m_graph.As(&m_control);
    // Neither query's result is looked at here: a failed one leaves its pointer null, which the
    // next check catches.
    m_graph->QueryInterface(IID_IMediaEvent,
                            reinterpret_cast<void**>(m_events.GetAddressOf()));  // no __uuidof in mingw
    if (!m_control || !m_events) throw ToolError(ExitCode::Failed, L"the filter graph has no media control");

    // Uncompressed RGB24 AVI files come straight from our own source; the
    // platform reads everything else.
    std::string not_ours;
    // A null result is no error: it sends the input to the platform's own source filter below.
    // Later code tests m_avi_input to tell the two cases apart.
    m_avi_input = OpenAviInput(input, &not_ours);
    ComPtr<IBaseFilter> source = m_avi_input ? m_avi_input->Filter() : nullptr;
    if (source) {
        hr = m_graph->AddFilter(source.Get(), L"Source");
        if (FAILED(hr)) GraphError(L"cannot add the AVI source to the graph", hr);
    } else {
        hr = m_graph->AddSourceFilter(input.c_str(), L"Source", &source);
        if (FAILED(hr))
            throw ToolError(ExitCode::InputNotVideo,
                            L"the platform cannot read " + input + L" as media: " + DescribeResult(hr));
    }
    // Both filters have to be in the graph before their pins can be connected through it.
    hr = m_graph->AddFilter(filter, L"Orvane");
    if (FAILED(hr)) GraphError(L"cannot add the Orvane filter to the graph", hr);
    ComPtr<IPin> filter_input = OnlyPin(filter, PINDIR_INPUT, L"the Orvane filter");
    m_filter_output = OnlyPin(filter, PINDIR_OUTPUT, L"the Orvane filter");

    // The first source pin that can become RGB24 video; sources of several
    // streams (video and audio) have one pin each. Our source's one pin
    // connects directly, with nothing inserted between.
    HRESULT connected = VFW_E_NO_ACCEPTABLE_TYPES;
    // The starting value of `connected` is a failure, so a source without output pins ends in the
    // same error as one whose pins all refuse.
    for (const ComPtr<IPin>& pin : Pins(source.Get(), PINDIR_OUTPUT)) {
        connected = m_avi_input ? m_graph->ConnectDirect(pin.Get(), filter_input.Get(), nullptr)
                                 : m_graph->Connect(pin.Get(), filter_input.Get());
        // The filter's input takes a single connection, so the search ends at the first pin that
        // fits.
        if (SUCCEEDED(connected)) break;
    }
    if (FAILED(connected))
        throw ToolError(ExitCode::InputNotVideo,
                        L"the platform cannot turn " + input + L" into RGB24 video: " + DescribeResult(connected));

    // Enumerating the output's types is what hands the filter the frame size.
    m_proposal = FirstProposal(m_filter_output.Get());
    // VideoInfo's null covers a missing proposal as well, so the test below reads m_proposal only
    // when it exists.
    const VIDEOINFOHEADER* video = m_proposal ? VideoInfo(*m_proposal) : nullptr;
    if (!video || m_proposal->subtype != MEDIASUBTYPE_RGB24 || video->bmiHeader.biBitCount != 24)
        throw ToolError(ExitCode::Failed, L"the Orvane filter proposes no RGB24 output type");
    m_format = video->bmiHeader;
    // A negative height marks a top-down bitmap; only its magnitude counts for the size, while
    // m_format keeps the sign.
    LONG rows = m_format.biHeight < 0 ? -m_format.biHeight : m_format.biHeight;
    // Rows are padded to 4 bytes: a width of 5 gives 15 bytes, rounded to 16, so 4 rows take 64.
    m_format.biSizeImage = static_cast<DWORD>((m_format.biWidth * 3 + 3) / 4 * 4 * rows);
    m_frame_duration = video->AvgTimePerFrame;
}

EffectGraph::~EffectGraph()
{
    Stop();
}

// Completes the graph, so it belongs between construction, which sets the output pin and the
// proposal used here, and Run. Any failure throws.
void EffectGraph::ConnectSink(ISampleGrabberCB* callback)
{
    ComPtr<IBaseFilter> renderer = CreateFrameRenderer(callback);
    if (!renderer) throw ToolError(ExitCode::Failed, L"out of memory");
    HRESULT hr = m_graph->AddFilter(renderer.Get(), L"Frame Renderer");
    if (FAILED(hr)) GraphError(L"cannot add the frame renderer to the graph", hr);
    // Exactly the proposal: another type would not match the format being written.
    hr = m_graph->ConnectDirect(m_filter_output.Get(),
                                OnlyPin(renderer.Get(), PINDIR_INPUT, L"the frame renderer").Get(), m_proposal.get());
    if (FAILED(hr)) GraphError(L"cannot connect the Orvane filter to the frame renderer", hr);
}

// The stream's length in frames, rounded to the nearest. With 333333 units a frame, a duration of
// 9999900 would divide down to 29; adding half a frame first gives 30. Returns 0 when the duration
// or the frame time is unknown, so callers must take 0 as "no estimate", not as an empty video.
LONGLONG EffectGraph::ExpectedFrames() const
{
    ComPtr<IMediaSeeking> seeking;
    LONGLONG duration = 0;
    if (m_frame_duration <= 0 || FAILED(m_graph.As(&seeking)) || FAILED(seeking->GetDuration(&duration)) ||
        duration <= 0)
        return 0;
    return (duration + m_frame_duration / 2) / m_frame_duration;
}

void EffectGraph::Run()
{
    ComPtr<IMediaFilter> media_filter;
    HRESULT hr = m_graph.As(&media_filter);
    // With no clock, samples are not held back until their presentation time, so the graph runs as
    // fast as its filters allow. This has to be set before the graph starts.
    if (SUCCEEDED(hr)) hr = media_filter->SetSyncSource(nullptr);
    if (FAILED(hr)) GraphError(L"cannot run the graph without a clock", hr);
    hr = m_control->Run();
    if (FAILED(hr)) GraphError(L"the graph does not run", hr);
    m_running = true;
}

// Waits at most about `milliseconds` for graph events, then handles those queued. False means the
// stream has not completed yet, so the caller calls again; a streaming failure throws instead.
bool EffectGraph::WaitForEnd(DWORD milliseconds)
{
    OAEVENT handle = 0;
    if (SUCCEEDED(m_events->GetEventHandle(&handle)) && handle)
        WaitForSingleObject(reinterpret_cast<HANDLE>(handle), milliseconds);
    else
        Sleep(milliseconds);
    long code;
    LONG_PTR param1, param2;
    bool ended = false;
    // A timeout of 0 takes only what is already queued. The whole queue is drained, so an error
    // queued behind a completion still throws.
    while (m_events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        // Copied first, because the parameters may not be used once FreeEventParams has released
        // them.
        HRESULT reason = static_cast<HRESULT>(param1);
        m_events->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE) ended = true;
        // When our own AVI source recorded why it failed, that text and InputUnreadable replace
        // the graph's general error code. This test must come before the general one below, which
        // matches the same events.
        if ((code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED) && m_avi_input &&
            !m_avi_input->StreamFailure().empty()) {
            // An error of 0 means there is no system error to describe, so the message ends after
            // the failure text.
            const DWORD error = m_avi_input->StreamError();
            throw ToolError(ExitCode::InputUnreadable,
                            m_avi_input->StreamFailure() + (error ? L": " + DescribeLastError(error) : L""));
        }
        if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED)
            GraphError(L"the graph stopped streaming", reason);
        if (code == EC_USERABORT) throw ToolError(ExitCode::Failed, L"the graph was stopped");
    }
    return ended;
}

// Does nothing unless Run succeeded, and a second call is harmless, so a caller may stop early and
// leave the destructor to call it again.
void EffectGraph::Stop()
{
    if (!m_running) return;
    m_control->Stop();
    m_running = false;
}

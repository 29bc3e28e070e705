/*
 * The graph of orvane play, see playback.h.
 */
#include "tools/orvane/graph/playback.h"

#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace {

[[noreturn]] void GraphError(const std::wstring& what, HRESULT hr)
{
    throw ToolError(ExitCode::Failed, what + L": " + DescribeResult(hr));
}

template <typename Interface>
ComPtr<Interface> Ask(IGraphBuilder* graph, REFIID iid)
{
    ComPtr<Interface> answer;
    graph->QueryInterface(iid, reinterpret_cast<void**>(answer.GetAddressOf()));  // no __uuidof in mingw
    return answer;
}

}  // namespace

Playback::Playback(const std::wstring& input, const std::wstring& input_name, IBaseFilter* filter)
    : m_effect(std::make_unique<EffectGraph>(input, input_name, filter, EffectGraph::Source::Platform))
{
    IGraphBuilder* graph = m_effect->Graph();
    m_control = Ask<IMediaControl>(graph, IID_IMediaControl);
    m_seeking = Ask<IMediaSeeking>(graph, IID_IMediaSeeking);
    m_events = Ask<IMediaEventEx>(graph, IID_IMediaEventEx);
    if (!m_control || !m_seeking || !m_events)
        throw ToolError(ExitCode::Failed, L"the filter graph has no media control, seeking or events");
    m_tFrameDuration = m_effect->FrameDuration();
}

Playback::~Playback()
{
    m_control->Stop();
    if (m_attached) {
        // The video window must not outlive its owner as a child of it.
        m_window->put_Visible(OAFALSE);
        m_window->put_MessageDrain(0);
        m_window->put_Owner(0);
        m_events->SetNotifyWindow(0, 0, 0);
    }
}

void Playback::RenderVideo()
{
    run_guard::SetActivity(L"connecting the Orvane filter to the video renderer");
    const HRESULT hr = m_effect->Graph()->Render(m_effect->FilterOutput());
    if (FAILED(hr)) GraphError(L"cannot connect the Orvane filter to the platform's video renderer", hr);
    m_window = Ask<IVideoWindow>(m_effect->Graph(), IID_IVideoWindow);
    if (!m_window) throw ToolError(ExitCode::Failed, L"the platform's video renderer has no video window");
}

bool Playback::RenderSound(std::wstring* why)
{
    run_guard::SetActivity(L"connecting the sound to the audio renderer");
    const HRESULT hr = m_effect->RenderAudio();
    if (SUCCEEDED(hr)) return true;
    *why = DescribeResult(hr);
    return false;
}

void Playback::AttachWindow(HWND owner, UINT event_message)
{
    const OAHWND handle = reinterpret_cast<OAHWND>(owner);
    HRESULT hr = m_window->put_Owner(handle);
    if (SUCCEEDED(hr)) hr = m_window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (SUCCEEDED(hr)) hr = m_window->put_MessageDrain(handle);
    if (SUCCEEDED(hr)) hr = m_events->SetNotifyWindow(handle, event_message, 0);
    if (FAILED(hr)) GraphError(L"cannot show the video in the player's window", hr);
    m_attached = true;
}

void Playback::FitVideo(const RECT& client)
{
    m_window->SetWindowPosition(client.left, client.top, client.right - client.left, client.bottom - client.top);
}

void Playback::Run()
{
    const HRESULT hr = m_control->Run();
    if (FAILED(hr)) GraphError(L"the graph does not run", hr);
    m_paused = false;
}

void Playback::Pause()
{
    const HRESULT hr = m_control->Pause();
    if (FAILED(hr)) GraphError(L"the graph does not pause", hr);
    m_paused = true;
}

void Playback::PauseOnFrame()
{
    Pause();
    // The last frame at the most: a position at the stream's end would end it.
    const LONGLONG frame = FrameTime();
    const LONGLONG last = std::max<LONGLONG>(0, Duration() - frame);
    SeekTo(std::min(Position(), last) / frame * frame);
}

void Playback::SeekTo(LONGLONG position)
{
    const LONGLONG duration = Duration();
    position = std::max<LONGLONG>(0, duration > 0 ? std::min(position, duration) : position);
    // The seek flushes the graph; a running graph goes on from the new place.
    m_seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

void Playback::Restart()
{
    // A graph that has run to its end streams again only from a stop and a
    // pause (under Wine a seek alone, or a pause and a seek, leave it at its
    // end; on Windows a seek alone would do). An end that comes after a
    // pause leaves it paused, at the start.
    const bool paused = m_paused;
    m_control->Stop();
    Pause();
    SeekTo(0);
    if (!paused) Run();
}

void Playback::Step(int frames)
{
    if (!m_paused) return;
    // The current position of a paused graph is the frame it shows (PauseOnFrame).
    SeekTo(Position() + frames * FrameTime());
}

LONGLONG Playback::FrameTime() const
{
    // From the type, else 25 frames a second.
    return m_tFrameDuration > 0 ? m_tFrameDuration : 400000;
}

LONGLONG Playback::Position() const
{
    LONGLONG position = 0;
    m_seeking->GetCurrentPosition(&position);
    return position;
}

LONGLONG Playback::Duration() const
{
    LONGLONG duration = 0;
    m_seeking->GetDuration(&duration);
    return duration;
}

OAFilterState Playback::State() const
{
    OAFilterState state = State_Stopped;
    m_control->GetState(0, &state);
    return state;
}

bool Playback::TakeEvents()
{
    long code;
    LONG_PTR param1, param2;
    bool ended = false;
    while (m_events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        const HRESULT reason = static_cast<HRESULT>(param1);
        m_events->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE) ended = true;
        if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED)
            GraphError(L"the graph stopped playing", reason);
    }
    return ended;
}

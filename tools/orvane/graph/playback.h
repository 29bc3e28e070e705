/*
 * Playback: the graph of `orvane play`, a player's graph with the Orvane
 * filter in it:
 *
 *   the platform's source and splitter --> (decoder) --> Orvane filter
 *       --> the platform's video renderer, in a window of ours
 *   the splitter's sound --> (decoder) --> the platform's audio renderer
 *
 * run in real time on the graph's clock (the audio renderer's when there is
 * sound). INPUT is always read by the platform's splitters, which seek (our
 * own AVI source does not). Built in steps like EffectGraph: the constructor
 * connects the filter's input, so the plug-in can be loaded for the frame
 * size before the output is rendered.
 *
 * Pausing, stepping and seeking go through the graph's IMediaControl and
 * IMediaSeeking, which reach the splitter through the filter's seeking
 * pass-through. A step is a seek by one frame while paused: the renderer
 * shows the frame at the new position, on Windows and under Wine alike.
 *
 * Main thread only; the graph's events come as `event_message` to the window
 * given to AttachWindow.
 */
#ifndef ORVANE_TOOLS_ORVANE_GRAPH_PLAYBACK_H
#define ORVANE_TOOLS_ORVANE_GRAPH_PLAYBACK_H

#include "tools/orvane/graph/effect_graph.h"

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <memory>
#include <string>

class Playback {
public:
    // ToolError as EffectGraph's constructor.
    Playback(const std::wstring& input, const std::wstring& input_name, IBaseFilter* filter);
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;
    // Stops the graph and gives the video window back before the owner goes.
    ~Playback();

    const BITMAPINFOHEADER& FrameFormat() const { return m_effect->FrameFormat(); }

    // Connects the filter's output to the platform's video renderer.
    // ToolError(Failed) when it cannot.
    void RenderVideo();
    // Connects INPUT's sound to the platform's audio renderer; false when
    // INPUT has sound that cannot be played (no sound device), with the
    // reason in *why. True when there is no sound to play.
    bool RenderSound(std::wstring* why);
    bool HasSound() const { return m_effect->HasAudio(); }

    // The video shows as a child of `owner`, whose window procedure also gets
    // the video window's keys and mouse messages, and the graph's events as
    // `event_message`.
    void AttachWindow(HWND owner, UINT event_message);
    // Puts the video over the whole client area of the owner.
    void FitVideo(const RECT& client);

    void Run();
    void Pause();
    // Pauses, then shows the frame the paused position falls in: a busy
    // machine shows frames late, so the picture at the moment of the pause
    // can lie a frame or more behind the position, from which steps count.
    void PauseOnFrame();
    bool Paused() const { return m_paused; }

    // In 100 ns units, clamped to the stream. A seek while running goes on
    // running; while paused the frame at the new position shows.
    void SeekTo(LONGLONG position);
    void SeekBy(LONGLONG delta) { SeekTo(Position() + delta); }
    // After the end of the stream: from the start again, running (paused
    // when it was).
    void Restart();
    // One frame forward (1) or back (-1); only while paused.
    void Step(int frames);
    LONGLONG Position() const;
    LONGLONG Duration() const;
    // The graph's state as it reports it (State_Running ...).
    OAFilterState State() const;

    // Takes the graph's events: true once the stream has ended.
    // ToolError(Failed) when the graph aborted.
    bool TakeEvents();

private:
    LONGLONG FrameTime() const;  // one frame, in 100 ns units

    std::unique_ptr<EffectGraph> m_effect;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IMediaSeeking> m_seeking;
    Microsoft::WRL::ComPtr<IMediaEventEx> m_events;
    Microsoft::WRL::ComPtr<IVideoWindow> m_window;
    REFERENCE_TIME m_tFrameDuration = 0;
    bool m_paused = false;
    bool m_attached = false;
};

#endif

/*
 * EffectGraph: the DirectShow graph that runs INPUT through the Orvane
 * filter into a sink:
 *
 *   source --(whatever intelligent Connect inserts: splitter, decoder,
 *   colour converter)--> Orvane filter --> frame renderer (our own)
 *
 * where the source of an uncompressed RGB24 AVI file is our own too
 * (connected straight to the filter), and any other INPUT's is the
 * platform's. Our filters are in own_filters.h.
 *
 * Built in two steps, because the filter instantiates its plug-in for the
 * frame size it knows when the plug-in is loaded: the constructor connects
 * the filter's input and reads the filter's one output proposal (which is
 * what tells the filter the frame size); the plug-in is then loaded, once;
 * and ConnectSink connects the output with exactly that proposal. Run
 * without a clock, so frames flow as fast as the filters go.
 *
 * When INPUT's video cannot become RGB24, the error says what the stream is
 * (its subtype or FOURCC) and what would decode it.
 */
#ifndef ORVANE_TOOLS_ORVANE_GRAPH_EFFECT_GRAPH_H
#define ORVANE_TOOLS_ORVANE_GRAPH_EFFECT_GRAPH_H

#include "tools/orvane/filters/own_filters.h"

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <memory>
#include <string>

// A media type record handed out by an enumerator: contents and record are
// freed with it.
struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* type) const;
};
using MediaTypePtr = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

class EffectGraph {
public:
    // Who reads INPUT: our own source when it is an uncompressed RGB24 AVI
    // file (fast, but it does not seek), or always the platform's splitters.
    enum class Source { Fastest, Platform };

    // input: a full path; input_name: as the user gave it, for messages.
    // ToolError(InputNotVideo) when the platform cannot deliver it to the
    // filter as RGB24 video, ToolError(Failed) otherwise.
    EffectGraph(const std::wstring& input, const std::wstring& input_name, IBaseFilter* filter,
                Source source = Source::Fastest);
    EffectGraph(const EffectGraph&) = delete;
    EffectGraph& operator=(const EffectGraph&) = delete;
    ~EffectGraph();

    // The frames the filter delivers: BI_RGB, 24 bits, biSizeImage the bytes of one frame.
    const BITMAPINFOHEADER& FrameFormat() const { return m_format; }
    // 100 ns units; 0 when the source does not say.
    REFERENCE_TIME FrameDuration() const { return m_tFrameDuration; }
    // Whether INPUT has a sound stream (which this graph leaves unconnected
    // unless RenderAudio connects it).
    bool HasAudio() const;
    // Connects every sound stream to the platform's audio renderer: S_OK,
    // S_FALSE when there is none, else the failure of the first that could
    // not be connected.
    HRESULT RenderAudio();

    // Connects the filter's output to a renderer calling `callback`'s
    // SampleCB for every frame (none when it is null).
    void ConnectSink(ISampleGrabberCB* callback);

    // Frames the source says it will deliver; 0 when unknown. After ConnectSink.
    LONGLONG ExpectedFrames() const;
    // Frames the source has delivered, when it is ours and so can tell; -1 otherwise.
    LONGLONG SourceFrames() const;

    // For a graph that plays on its own terms (orvane play): the graph, and
    // the filter's output pin with the type it proposed.
    IGraphBuilder* Graph() const { return m_graph.Get(); }
    IPin* FilterOutput() const { return m_pFilterOutput.Get(); }
    const AM_MEDIA_TYPE* Proposal() const { return m_proposal.get(); }

    void Run();
    // Waits up to `milliseconds` for the end of the stream: true once every
    // frame has been delivered. ToolError(Failed) when the graph aborts.
    bool WaitForEnd(DWORD milliseconds);
    void Stop();

private:
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IMediaEvent> m_events;
    Microsoft::WRL::ComPtr<IPin> m_pFilterOutput;
    MediaTypePtr m_proposal;
    std::unique_ptr<AviInput> m_pAviInput;  // null when the platform reads INPUT (the graph holds its own reference)
    BITMAPINFOHEADER m_format = {};
    REFERENCE_TIME m_tFrameDuration = 0;
    bool m_running = false;
};

#endif

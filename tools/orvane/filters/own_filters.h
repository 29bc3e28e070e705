/*
 * The tool's own filters, as the graph code sees them: COM interfaces and
 * plain C++ only, nothing of the kit. The kit and the filters built on it
 * use narrow-character names, the tool wide ones, so the two meet only here.
 *
 * - AviInput: INPUT read by our source of uncompressed 24-bit RGB AVI files
 *   (CAviSource, avi_source.h).
 * - The frame renderer: the end of the graph, handing every frame to a
 *   callback (CFrameRenderer, frame_renderer.h).
 */
#ifndef ORVANE_TOOLS_ORVANE_FILTERS_OWN_FILTERS_H
#define ORVANE_TOOLS_ORVANE_FILTERS_OWN_FILTERS_H

#include "tools/orvane/filters/avi_reader.h"

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <memory>
#include <string>

class AviInput {
public:
    virtual ~AviInput() = default;

    // The source filter, for the graph (which takes its own reference).
    virtual IBaseFilter* Filter() = 0;
    // Whether INPUT has a sound stream, which the source leaves out.
    virtual bool HasAudio() const = 0;    // Frames the source has delivered so far.
    virtual uint64_t FramesDelivered() const = 0;

    // What stopped the stream before its end: a description ("INPUT's frame
    // 12 ...") and the system error that came with it (0 for none); an empty
    // description when nothing did. Read after the graph has stopped.
    virtual std::wstring StreamFailure() const = 0;
    virtual DWORD StreamError() const = 0;
};

// INPUT through our own source when it is an uncompressed 24-bit RGB AVI
// file; null (with the reason) otherwise. *verdict, when asked for, tells a
// file for the platform from one no reader could make video of
// (AviVerdict::Impossible), which the platform must never be handed.
std::unique_ptr<AviInput> OpenAviInput(const std::wstring& path, std::string* reason, AviVerdict* verdict = nullptr);

// A renderer that takes RGB24 video and calls callback->SampleCB for every
// sample, in order, on a thread of its own; the graph's end of stream comes
// once the last call has returned. callback (which may be null: frames are
// then dropped) must outlive the graph's streaming. `arrived`, when given, is
// called for each sample as it reaches the renderer, on the streaming thread
// that brought it (the filter has processed it by then). Null when memory
// runs out.
Microsoft::WRL::ComPtr<IBaseFilter> CreateFrameRenderer(ISampleGrabberCB* callback, void (*arrived)() = nullptr);

#endif

/*
 * Examining the plug-in before any work (PluginProbe): the tool loads the
 * library itself, the way the filter loads it, and asks what must be known:
 * its FreeFrame name, the frames it takes (24-bit, else 32-bit, which the
 * filter converts for it; FF_GETPLUGINCAPS), how many input frames it needs
 * at once, whether it initialises (FF_INITIALISE, whose failing answer
 * LoadPlugin could not tell from an instance id), its parameters. None of
 * this instantiates, so `apply` instantiates once, in the filter, for the
 * connected frame size; the probe keeps the library loaded until the filter
 * has loaded it too, so the library is mapped once. Only `params`
 * instantiates here, to read each default's display text
 * (FF_GETPARAMETERDISPLAY is an instance call). `plugins` and `params`
 * examine each plug-in in a child process of their own (probe_child.h), so
 * one that blocks or crashes costs only its own row.
 *
 * Every call into the plug-in is announced to the run guard, so a crash
 * names the call it happened in.
 */
#ifndef ORVANE_TOOLS_HOST_PLUGIN_PROBE_H
#define ORVANE_TOOLS_HOST_PLUGIN_PROBE_H

#include "tools/host/plugin_lookup.h"
#include "tools/host/plugin_parameters.h"

#include "core/freeframe.h"

#include <orvane.h>

#include <cstdint>
#include <string>
#include <vector>

// How a plug-in's answers decide what orvane can do with it.
struct PluginNeeds {
    int depth = 24;          // the frames it is run with: 24, 32 (converted for it), 0: neither
    DWORD input_frames = 1;  // FF_CAP_MINIMUMINPUTFRAMES, 1 when it does not say
};

// The filter's rule for the frames a plug-in is run with, and its minimum
// input frames, from ask(capability) -> FF_GETPLUGINCAPS' answer.
template <class Ask>
PluginNeeds NeedsFromCaps(Ask&& ask)
{
    PluginNeeds needs;
    // Only a plain "no" to 24-bit video counts, and then only a plain "yes" to 32-bit video.
    if (static_cast<uint32_t>(ask(FF_CAP_24BITVIDEO)) == FF_FALSE)
        needs.depth = static_cast<uint32_t>(ask(FF_CAP_32BITVIDEO)) == FF_TRUE ? 32 : 0;
    const uint32_t inputs = static_cast<uint32_t>(ask(FF_CAP_MINIMUMINPUTFRAMES));
    // FF_FAIL (no answer) and 0 say nothing: a FreeFrame 1.0 effect takes one frame.
    if (inputs != FF_FAIL && inputs > 1) needs.input_frames = inputs;
    return needs;
}

// Why orvane cannot run a plug-in with these needs through the filter, in
// words that follow the plug-in's name ("needs 2 input frames ..."); empty
// when it can.
std::wstring WhyNotRunnable(const PluginNeeds& needs);

class PluginProbe {
public:
    // Told of each call into the plug-in as it starts ("its DllMain, loading",
    // "FF_INITIALISE"), before the call is made.
    using CallObserver = void (*)(const wchar_t* call);

    // Loads the library. ToolError(PluginUnusable) when it does not exist,
    // does not load (saying so when it is of the other bitness) or has no
    // plugMain.
    explicit PluginProbe(const PluginFile& plugin, CallObserver observer = nullptr);
    PluginProbe(const PluginProbe&) = delete;
    PluginProbe& operator=(const PluginProbe&) = delete;
    ~PluginProbe();

    // FF_GETINFO's 16-byte name: "-" when it gives none, "(unnamed)" when it
    // is no printable text.
    std::wstring FreeFrameName();
    // FF_GETPLUGINCAPS: the depth as the filter chooses it (24-bit unless the
    // plug-in says FF_FALSE to it, then 32-bit if it says FF_TRUE to that),
    // and the minimum input frames.
    PluginNeeds Needs();
    // ToolError(PluginRefused, one line) when WhyNotRunnable(Needs()) says
    // orvane cannot run it: the check `apply` and `play` make.
    void RequireRunnable();
    // Initialises the plug-in, reads its parameters and deinitialises it.
    // With `display`, an instance for 320 x 240 frames of the depth it takes
    // gives each default's display text. ToolError(PluginRefused) when it
    // refuses to initialise or gives no parameter count.
    std::vector<ParameterInfo> Parameters(bool display);

    // The name in the PluginInfoStruct a plug-in answered FF_GETINFO with;
    // empty for none, and for one that is no printable text.
    static std::wstring NameInInfo(DWORD_PTR info);

private:
    DWORD_PTR Call(const wchar_t* name, DWORD code, DWORD_PTR param, DWORD_PTR instance);

    PluginFile m_plugin;
    CallObserver m_pfnObserver;
    HMODULE m_hModule = nullptr;
    PLUGMAINPROC m_pfnPlugMain = nullptr;
};

#endif

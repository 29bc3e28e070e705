/*
 * The effect plug-in, as orvane finds, examines and loads it.
 *
 * Finding: --plugin takes a file path, or a NAME that is looked for as
 * NAME.dll in the folders of ORVANE_PLUGIN_PATH and then in plugins\ beside
 * orvane.exe.
 *
 * Examining (PluginProbe): the tool loads the library itself, the way the
 * filter loads it, and asks what must be known before any work: its
 * FreeFrame name, the frames it takes (24-bit, else 32-bit, which the filter
 * converts for it; FF_GETPLUGINCAPS), how many input frames it needs at
 * once, whether it initialises (FF_INITIALISE, whose failing answer
 * LoadPlugin could not tell from an instance id), its parameters. None of
 * this instantiates, so `apply` instantiates once, in the filter, for the
 * connected frame size; the probe keeps the library loaded until the filter
 * has loaded it too, so the library is mapped once. Only `params`
 * instantiates here, to read each default's display text
 * (FF_GETPARAMETERDISPLAY is an instance call). `plugins` and `params`
 * examine each plug-in in a child process of their own (probe_child.h), so
 * one that blocks or crashes costs only its own row.
 *
 * Loading into the filter: IPluginParams::LoadPlugin, once the filter knows
 * the frame size, then the parameters set by index on the one instance.
 *
 * Every call into the plug-in is announced to the run guard, so a crash
 * names the call it happened in.
 */
#ifndef ORVANE_TOOLS_ORVANE_PLUGIN_H
#define ORVANE_TOOLS_ORVANE_PLUGIN_H

#include "command_line.h"

#include <orvane.h>

#include <string>
#include <vector>

struct PluginFile {
    std::wstring given;  // as on the command line, for messages
    std::wstring path;   // full path
};

// --plugin's file. ToolError(PluginUnusable) when a NAME is found nowhere;
// a path that does not exist is left for the probe to report.
PluginFile FindPlugin(const std::wstring& given);

// The folders --plugin NAME searches, in order: those of
// ORVANE_PLUGIN_PATH (';'-separated; under Wine Unix folders too, also
// ':'-separated), then plugins\ beside orvane.exe. Each is a full Windows
// path ending in a backslash.
std::vector<std::wstring> PluginFolders();

// The bitness of a Windows DLL from its PE header: 32, 64, or 0 when the
// file is no PE file of either (an ARM64 machine type gives 0 too).
int PeBits(const std::wstring& path);

struct ParameterInfo {
    DWORD index = 0;
    std::wstring name;         // ParameterName of its 16 bytes
    bool has_default = false;  // false when the plug-in failed the question
    float default_value = 0.0f;
    std::wstring display;      // the default's display text; empty when not known
};

// A 16-byte FreeFrame text (a name, a display text) up to its first NUL,
// trailing blanks trimmed, in the ANSI code page. False, leaving *text
// empty, when that is empty or holds a byte that is no printable character
// (a control character, or one of 0x7F..0x9F: what unset memory holds).
bool PrintableText16(const char (&bytes)[16], std::wstring* text);

// A parameter's name as orvane shows and matches it: its printable text, or
// "(unnamed N)" with its index N.
std::wstring ParameterName(const char (&bytes)[16], DWORD index);

// How a plug-in's answers decide what orvane can do with it.
struct PluginNeeds {
    int depth = 24;          // the frames it is run with: 24, 32 (converted for it), 0: neither
    DWORD input_frames = 1;  // FF_CAP_MINIMUMINPUTFRAMES, 1 when it does not say
};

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
    // The 16 bytes at an answered address; false for no address.
    static bool Bytes16(DWORD_PTR address, char (&bytes)[16]);
    // The name's 16 bytes in FF_GETINFO's answer; false for no answer.
    static bool NameBytes(DWORD_PTR info, char (&bytes)[16]);

    PluginFile m_plugin;
    CallObserver m_observer;
    HMODULE m_module = nullptr;
    PLUGMAINPROC m_plug_main = nullptr;
};

// A --param resolved against the plug-in's table.
struct ParameterValue {
    DWORD index = 0;
    float value = 0.0f;
};

// ToolError(BadParameter) for an index or name the plug-in does not have,
// a name two parameters share, or a parameter set twice.
std::vector<ParameterValue> ResolveParameters(const std::vector<ParameterSetting>& settings,
                                              const std::vector<ParameterInfo>& parameters);

// The plug-in's full path as the filter takes it. ToolError(PluginUnusable)
// for a path without an ANSI form or longer than a PluginPath holds.
PluginPath FilterPluginPath(const PluginFile& plugin);

// Loads the plug-in into the filter, whose input is connected: one load,
// one instance for width x height. ToolError(PluginRefused) when it refuses
// to instantiate, ToolError(PluginUnusable) when the filter cannot load what
// the probe could (a path without an ANSI form, too long a path).
void LoadIntoFilter(IPluginParams* filter, const PluginFile& plugin, LONG width, LONG height);

// The same questions asked of the plug-in the filter has bound, through
// IPluginParams::CallPlugMain (under the filter's plug-in lock, so they are
// safe while frames flow): its FreeFrame name (NameInInfo), and its needs
// (PluginProbe::Needs).
std::wstring FilterPluginName(IPluginParams* filter);
PluginNeeds FilterPluginNeeds(IPluginParams* filter);

// Sets each value on the plug-in's instance; ToolError(BadParameter) when it refuses one.
// `origin` names, in a refusal's message, what the values were given in.
void SetParameters(IPluginParams* filter, const std::vector<ParameterValue>& values,
                   const std::wstring& origin = L"--param");

#endif

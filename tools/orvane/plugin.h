/*
 * The effect plug-in, as orvane finds, examines and loads it.
 *
 * Finding: --plugin takes a file path, or a NAME that is looked for as
 * NAME.dll in the folders of ORVANE_PLUGIN_PATH and then in plugins\ beside
 * orvane.exe.
 *
 * Examining (PluginProbe): the tool loads the library itself, the way the
 * filter loads it, and asks what must be known before any work: its
 * FreeFrame name, whether it takes 24-bit frames (FF_GETPLUGINCAPS), whether
 * it initialises (FF_INITIALISE, whose failing answer LoadPlugin could not
 * tell from an instance id), its parameters. None of this instantiates, so
 * `apply` instantiates once, in the filter, for the connected frame size;
 * the probe keeps the library loaded until the filter has loaded it too, so
 * the library is mapped once. Only `params` instantiates here, to read each
 * default's display text (FF_GETPARAMETERDISPLAY is an instance call).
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
// ':'-separated), then plugins\ beside orvane.exe. Each ends in a separator.
std::vector<std::wstring> PluginFolders();

// The bitness of a Windows DLL from its PE header: 32, 64, or 0 when the
// file is no PE file of either (an ARM64 machine type gives 0 too).
int PeBits(const std::wstring& path);

struct ParameterInfo {
    DWORD index = 0;
    std::wstring name;         // the 16 bytes up to the first NUL, trailing blanks trimmed
    bool has_default = false;  // false when the plug-in failed the question
    float default_value = 0.0f;
    std::wstring display;      // the default's display text; empty when not known
};

class PluginProbe {
public:
    // Loads the library. ToolError(PluginUnusable) when it does not exist,
    // does not load (saying so when it is of the other bitness) or has no
    // plugMain.
    explicit PluginProbe(const PluginFile& plugin);
    PluginProbe(const PluginProbe&) = delete;
    PluginProbe& operator=(const PluginProbe&) = delete;
    ~PluginProbe();

    // FF_GETINFO's 16-byte name, trimmed; empty when it gives none.
    std::wstring FreeFrameName();
    // FF_GETPLUGINCAPS(FF_CAP_24BITVIDEO) did not answer FF_FALSE.
    bool Takes24BitFrames();
    // ToolError(PluginRefused, "the plug-in cannot process 24-bit frames").
    void Require24BitFrames();
    // Initialises the plug-in, reads its parameters and deinitialises it.
    // With `display`, an instance for 320 x 240 frames gives each default's
    // display text. ToolError(PluginRefused) when it refuses to initialise
    // or gives no parameter count.
    std::vector<ParameterInfo> Parameters(bool display);

    // The name in the PluginInfoStruct a plug-in answered FF_GETINFO with; empty for none.
    static std::wstring NameInInfo(DWORD_PTR info);

private:
    DWORD_PTR Call(const wchar_t* name, DWORD code, DWORD_PTR param, DWORD_PTR instance);
    static std::wstring Text16(DWORD_PTR address);

    PluginFile m_plugin;
    HMODULE m_module = nullptr;
    PLUGMAINPROC m_plug_main = nullptr;
};

// The text of 16 bytes a plug-in answered (a name, a display text): up to
// the first NUL, trailing blanks trimmed, control characters as '?'.
std::wstring PluginText(const char* bytes16);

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
// safe while frames flow): its FreeFrame name (empty when it gives none),
// and whether FF_GETPLUGINCAPS(24-bit video) did not answer FF_FALSE.
std::wstring FilterPluginName(IPluginParams* filter);
bool FilterPluginTakes24BitFrames(IPluginParams* filter);

// Sets each value on the plug-in's instance; ToolError(BadParameter) when it refuses one.
void SetParameters(IPluginParams* filter, const std::vector<ParameterValue>& values);

#endif

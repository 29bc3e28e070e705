/*
 * The commands that only look and print, on stdout:
 *   orvane info INPUT      what the platform delivers of INPUT, as key=value lines;
 *   orvane params          the plug-in's parameter table;
 *   orvane plugins         the plug-ins --plugin NAME finds.
 */
#include "command_line.h"

#include "avi_writer.h"
#include "console.h"
#include "effect_graph.h"
#include "filter_factory.h"
#include "paths.h"
#include "plugin.h"
#include "run_guard.h"
#include "tool_error.h"

#include <algorithm>
#include <cwchar>

// Each command gathers its answer in one string and writes it to stdout at the very end, so a
// ToolError thrown halfway leaves no partial table there. A RunGuard comes first in each, so that
// the work after it is covered by the timeout, the Ctrl-C handling and the crash report. RunInfo
// reads its values from a graph built without a plug-in, and RunParams questions one plug-in
// through a PluginProbe. RunPlugins passes the DLLs of each folder to Examine, which turns a
// ToolError into a table row, so one bad plug-in does not end the listing.
void RunInfo(const InfoOptions& options)
{
    RunGuard guard(options.timeout_seconds);
    const std::wstring input = ReadableInput(options.input);

    // Declared before the factory, the filter and the graph, so it is destroyed after all of them.
    ComApartment com;
    FilterFactory factory;
    Microsoft::WRL::ComPtr<IBaseFilter> filter = factory.Create();
    // The graph apply builds, without a plug-in: the frames as the plug-in would get them.
    EffectGraph graph(input, options.input, filter.Get());
    graph.ConnectSink(nullptr);
    const BITMAPINFOHEADER& format = graph.FrameFormat();
    const FrameRate rate = FrameRateFromDuration(graph.FrameDuration());
    const LONGLONG frames = graph.ExpectedFrames();
    std::wstring text;
    text += L"width=" + std::to_wstring(format.biWidth) + L"\n";
    // A negative biHeight marks a top-down bitmap: -480 prints height=480 here and
    // row_order=top-down below.
    text += L"height=" + std::to_wstring(format.biHeight < 0 ? -format.biHeight : format.biHeight) + L"\n";
    text += L"frame_rate=" + std::to_wstring(rate.rate) + L"/" + std::to_wstring(rate.scale) + L"\n";
    text += L"frame_count=" + (frames > 0 ? std::to_wstring(frames) : std::wstring(L"unknown")) + L"\n";
    text += std::wstring(L"row_order=") + (format.biHeight < 0 ? L"top-down" : L"bottom-up") + L"\n";
    text += std::wstring(L"audio=") + (graph.HasAudio() ? L"yes" : L"no") + L"\n";
    Write(OutputStream::Out, text);
}

void RunParams(const ParamsOptions& options)
{
    RunGuard guard(kDefaultTimeoutSeconds);
    PluginProbe probe(FindPlugin(options.plugin));
    const bool takes_24_bit = probe.Takes24BitFrames();
    std::vector<ParameterInfo> parameters = probe.Parameters(true);

    std::wstring table = L"index  name              default  display\n";
    for (const ParameterInfo& parameter : parameters) {
        // The dash stays when the plug-in gave no default; otherwise %g prints the shortest form,
        // 0.5 as "0.5" and 1.0 as "1".
        wchar_t value[32] = L"-";
        if (parameter.has_default) std::swprintf(value, 32, L"%g", static_cast<double>(parameter.default_value));
        wchar_t line[128];
        // The widths 5, 16 and 7, with two blanks between, must match the header line above.
        std::swprintf(line, 128, L"%5lu  %-16ls  %-7ls  %ls\n", static_cast<unsigned long>(parameter.index),
                      parameter.name.c_str(), value, parameter.display.empty() ? L"-" : parameter.display.c_str());
        table += line;
    }
    if (parameters.empty()) table += L"(no parameters)\n";
    if (!takes_24_bit) table += L"(the plug-in cannot process 24-bit frames, so orvane cannot apply it)\n";
    Write(OutputStream::Out, table);
}

namespace {

struct PluginRow {
    std::wstring file, name, bits, parameters, loads, takes_24_bit;
};

// Fills the row from left to right as the answers come in. When a question throws, the cells
// already filled stay, the rest keep their dash, and the reason goes into the last column.
PluginRow Examine(const std::wstring& folder, const std::wstring& file)
{
    PluginRow row;
    row.file = file;
    row.name = row.parameters = row.takes_24_bit = L"-";
    // The bitness is read from the file before any loading, since a process can only load DLLs of
    // its own. In a 64-bit tool a 32-bit plug-in gives bits=32 and own_bits=64, and the row ends
    // there; 0 stands for a file that is no Windows DLL.
    const int bits = PeBits(folder + file), own_bits = sizeof(void*) == 8 ? 64 : 32;
    row.bits = bits ? std::to_wstring(bits) : L"-";
    if (bits != own_bits) {
        row.loads = bits ? L"no: needs the " + std::to_wstring(bits) + L"-bit orvane.exe" : L"no: not a Windows DLL";
        return row;
    }
    try {
        PluginFile plugin;
        plugin.given = file;
        plugin.path = folder + file;
        PluginProbe probe(plugin);
        row.name = probe.FreeFrameName();
        if (row.name.empty()) row.name = L"-";
        row.takes_24_bit = probe.Takes24BitFrames() ? L"yes" : L"no";
        row.parameters = std::to_wstring(probe.Parameters(false).size());
        row.loads = L"yes";
    } catch (const ToolError& error) {
        // The reason without the plug-in's name, which the row already shows.
        std::wstring why = error.Message();
        // Keeps what follows the file name: for blur.dll, a message like "blur.dll: no entry
        // point" becomes "no entry point". A message without the name is kept whole.
        size_t named = why.find(file);
        if (named != std::wstring::npos) why = why.substr(named + file.size());
        while (!why.empty() && (why.front() == L' ' || why.front() == L':')) why.erase(why.begin());
        row.loads = L"no: " + why;
    }
    return row;
}

}  // namespace

void RunPlugins()
{
    RunGuard guard(kDefaultTimeoutSeconds);
    std::wstring text;
    std::wstring searched;
    for (const std::wstring& folder : PluginFolders()) {
        searched += (searched.empty() ? L"" : L", ") + folder;
        std::vector<std::wstring> files;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"*.dll").c_str(), &found);
        // A folder that is missing or has no match is skipped, but it is already in the searched
        // list that the closing message names.
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        // The search returns files in the file system's order; sorting makes the listing
        // repeatable.
        std::sort(files.begin(), files.end());

        std::vector<PluginRow> rows;
        for (const std::wstring& file : files) rows.push_back(Examine(folder, file));
        if (rows.empty()) continue;
        // The starting widths are the lengths of the headings "file" and "FreeFrame name", so
        // short values never make a column narrower than its heading.
        size_t file_width = 4, name_width = 14;
        for (const PluginRow& row : rows) {
            file_width = std::max(file_width, row.file.size());
            name_width = std::max(name_width, row.name.size());
        }
        // Pads to the width plus two blanks: an 8-letter name in a column of 12 gets 6. The value
        // must not be longer than the width, or the unsigned subtraction wraps; the two measured
        // columns meet this by the loop above.
        auto cell = [](const std::wstring& value, size_t width) { return value + std::wstring(width - value.size() + 2, L' '); };
        text += folder + L"\n";
        text += L"  " + cell(L"file", file_width) + cell(L"FreeFrame name", name_width) + L"bits  parameters  24-bit  loads\n";
        for (const PluginRow& row : rows)
            text += L"  " + cell(row.file, file_width) + cell(row.name, name_width) + cell(row.bits, 4) +
                    cell(row.parameters, 10) + cell(row.takes_24_bit, 6) + row.loads + L"\n";
    }
    if (text.empty()) text = L"no plug-ins found in " + searched + L" (ORVANE_PLUGIN_PATH adds folders)\n";
    Write(OutputStream::Out, text);
}

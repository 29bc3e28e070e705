/*
 * The commands that only look and print, on stdout:
 *   orvane info INPUT      what the platform delivers of INPUT, as key=value lines;
 *   orvane params          the plug-in's parameter table;
 *   orvane plugins         the plug-ins --plugin NAME finds.
 * params and plugins examine each plug-in in a child process (probe_child.h).
 */
#include "tools/orvane/commands/commands.h"

#include "tools/host/console.h"
#include "tools/host/filter_factory.h"
#include "tools/host/paths.h"
#include "tools/host/pe_machine.h"
#include "tools/host/plugin_lookup.h"
#include "tools/host/plugin_probe.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"
#include "tools/orvane/commands/probe_child.h"
#include "tools/orvane/graph/effect_graph.h"
#include "tools/orvane/outputs/frame_rate.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

// Gathers every value first and writes them in one go at the end, so a failure on the way, which
// is thrown, leaves no partial list on stdout. No plug-in is loaded, so no child process is needed
// and the guard here keeps the time limit itself.
void RunInfo(const InfoOptions& options)
{
    RunGuard guard(options.timeout_seconds);
    const std::wstring input = ReadableInput(options.input);

    // Declared before everything that holds COM objects, so the apartment is left only after they
    // are released.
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
    // In a BITMAPINFOHEADER the sign of the height gives the row order: -480 prints height=480
    // here and row_order=top-down below.
    text += L"height=" + std::to_wstring(format.biHeight < 0 ? -format.biHeight : format.biHeight) + L"\n";
    text += L"frame_rate=" + std::to_wstring(rate.rate) + L"/" + std::to_wstring(rate.scale) + L"\n";
    // A count of 0 or less means that the length could not be told.
    text += L"frame_count=" + (frames > 0 ? std::to_wstring(frames) : std::wstring(L"unknown")) + L"\n";
    text += std::wstring(L"row_order=") + (format.biHeight < 0 ? L"top-down" : L"bottom-up") + L"\n";
    text += std::wstring(L"audio=") + (graph.HasAudio() ? L"yes" : L"no") + L"\n";
    Write(OutputStream::Out, text);
}

namespace {

// A message about plug-in `given` without its name, which the caller shows
// beside it: "the plug-in x.dll crashed in ..." becomes "crashed in ...".
std::wstring WithoutName(std::wstring message, const std::wstring& given)
{
    // Everything up to the end of the first mention goes, then the blanks and colons after it: for
    // x.dll, "plug-in x.dll: not found" becomes "not found". A message that does not mention the
    // name, such as the one Read makes up itself, stays whole.
    const size_t named = message.find(given);
    if (named != std::wstring::npos) message = message.substr(named + given.size());
    while (!message.empty() && (message.front() == L' ' || message.front() == L':')) message.erase(message.begin());
    return message;
}

// NaN is spelled out here because the C runtime's own text for it varies. %g gives up to six
// significant digits: 0.5 stays "0.5", a third becomes "0.333333".
std::wstring DefaultText(const ParameterInfo& parameter)
{
    if (!parameter.has_default) return L"-";
    if (std::isnan(parameter.default_value)) return L"NaN";
    wchar_t value[32];
    std::swprintf(value, 32, L"%g", static_cast<double>(parameter.default_value));
    return value;
}

// A depth of 0 names no frame depth and is shown as "-", as is a depth the child never reported.
std::wstring DepthText(const PluginNeeds& needs)
{
    return needs.depth == 0 ? L"-" : std::to_wstring(needs.depth);
}

}  // namespace

// Examines the one plug-in in a child and turns the outcome into this command's own: the table on
// stdout, or a ToolError for a plug-in that failed or did not answer.
void RunParams(const ParamsOptions& options)
{
    // The child process keeps the time limit; a watchdog here would race it.
    RunGuard guard(0);
    const PluginFile plugin = FindPlugin(options.plugin);
    // One plug-in in gives exactly one examination out, so front() exists. Display texts are asked
    // for here; the plugins command does without them.
    PluginExamination examination = std::move(ExamineInChildren({plugin}, true, options.timeout_seconds).front());
    if (examination.end == PluginExamination::End::NoAnswer)
        throw ToolError(ExitCode::NoAnswer, L"plug-in " + plugin.given + L" " +
                                                NoAnswerWords(examination, options.timeout_seconds) +
                                                L" (--timeout SECONDS waits longer, 0 for ever)");
    // The child's own code and message are passed on, so the command ends as if the plug-in had
    // been examined in this process.
    if (examination.end == PluginExamination::End::Failed) throw ToolError(examination.code, examination.message);

    std::wstring table = L"index  name              default  display\n";
    for (const ParameterInfo& parameter : examination.parameters) {
        wchar_t line[160];
        // The widths match the heading above: 5, 16 and 7 characters with two blanks between. They
        // only pad; a longer text is not cut and pushes the rest of its line to the right.
        std::swprintf(line, 160, L"%5lu  %-16ls  %-7ls  %ls\n", static_cast<unsigned long>(parameter.index),
                      parameter.name.c_str(), DefaultText(parameter).c_str(),
                      parameter.display.empty() ? L"-" : parameter.display.c_str());
        table += line;
    }
    if (examination.parameters.empty()) table += L"(no parameters)\n";
    // An empty reason means that orvane can run the plug-in. The reason comes first, so a plug-in
    // that cannot be applied does not also get the note about 32-bit frames.
    const std::wstring why = WhyNotRunnable(examination.needs);
    if (!why.empty())
        table += L"(the plug-in " + why + L", so orvane cannot apply it)\n";
    else if (examination.needs.depth == 32)
        table += L"(the plug-in takes only 32-bit frames: orvane converts each frame for it)\n";
    Write(OutputStream::Out, table);
}

namespace {

// The cells of one line of the listing, already as text, with "-" for what is not known. In
// RunPlugins an empty loads marks a row whose plug-in is still to be examined.
struct PluginRow {
    std::wstring file, name, bits, depth, inputs, parameters, loads;
};

// A row from what the child learnt, or the reason it could not tell.
PluginRow RowOf(const std::wstring& file, const std::wstring& bits, const PluginExamination& examination,
                DWORD timeout_seconds)
{
    PluginRow row;
    row.file = file;
    row.bits = bits;
    row.name = examination.name;
    // A child that crashed or blocked early may not have sent its needs; the defaults in
    // examination.needs must not be shown as facts then.
    row.depth = examination.needs_known ? DepthText(examination.needs) : L"-";
    row.inputs = examination.needs_known ? std::to_wstring(examination.needs.input_frames) : L"-";
    row.parameters = L"-";
    switch (examination.end) {
    case PluginExamination::End::Answered: {
        // Counted only for a complete answer, as the records of a child that ended early could be
        // too few.
        row.parameters = std::to_wstring(examination.parameters.size());
        const std::wstring why = WhyNotRunnable(examination.needs);
        // A plug-in can answer every call and still be one orvane cannot run.
        row.loads = why.empty() ? L"yes" : L"no: " + why;
        break;
    }
    case PluginExamination::End::Failed:
        row.loads = L"no: " + WithoutName(examination.message, file);
        break;
    case PluginExamination::End::NoAnswer:
        row.loads = L"no: " + NoAnswerWords(examination, timeout_seconds);
        break;
    }
    return row;
}

}  // namespace

// Works in three passes: list the DLLs of every folder, examine those of this program's bitness
// together so that several children can run at once, then lay out one table per folder.
void RunPlugins(const PluginsOptions& options)
{
    // Each child process keeps the time limit; a watchdog here would race it.
    RunGuard guard(0);
    struct Folder {
        std::wstring path;
        std::vector<PluginRow> rows;
    };
    std::vector<Folder> folders;
    std::vector<PluginFile> examined;      // the DLLs of this program's bitness, in all folders
    std::vector<PluginRow*> examined_rows;  // their rows, filled in once they are examined
    std::wstring searched;
    for (const std::wstring& path : PluginFolders()) {
        searched += (searched.empty() ? L"" : L", ") + path;
        std::vector<std::wstring> files;
        WIN32_FIND_DATAW found;
        // The pattern is appended directly, so the paths from PluginFolders must end in a
        // separator.
        HANDLE search = FindFirstFileW((path + L"*.dll").c_str(), &found);
        // A folder that is missing or holds no DLL gets no table, but searched still names it for
        // the message at the end.
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        if (files.empty()) continue;
        // The search returns names in an order that depends on the file system. This comparison
        // goes by character code, so "Z.dll" comes before "a.dll".
        std::sort(files.begin(), files.end());
        folders.push_back({path, std::vector<PluginRow>(files.size())});
        for (size_t i = 0; i < files.size(); ++i) {
            PluginRow& row = folders.back().rows[i];
            row.file = files[i];
            // 0 stands for a file whose bitness could not be read, which is listed as not being a
            // Windows DLL.
            const int bits = PeBits(path + files[i]);
            row.bits = bits ? std::to_wstring(bits) : L"-";
            row.name = row.depth = row.inputs = row.parameters = L"-";
            // A process can load only DLLs of its own bitness, so the verdict is given here,
            // without a child. Setting loads also keeps the row out of examined_rows.
            if (bits != OwnBits()) {
                row.loads = bits ? L"no: needs the " + std::to_wstring(bits) + L"-bit orvane.exe" : L"no: not a Windows DLL";
                continue;
            }
            PluginFile plugin;
            plugin.given = files[i];
            plugin.path = path + files[i];
            examined.push_back(plugin);
        }
    }
    // Rows are addressed once every folder is in place: the vectors no longer move.
    for (Folder& folder : folders)
        for (PluginRow& row : folder.rows)
            if (row.loads.empty()) examined_rows.push_back(&row);
    const std::vector<PluginExamination> examinations = ExamineInChildren(examined, false, options.timeout_seconds);
    // RowOf builds a new row that replaces the old one, so the bitness found earlier is passed
    // along.
    for (size_t i = 0; i < examinations.size(); ++i)
        *examined_rows[i] = RowOf(examined[i].given, examined_rows[i]->bits, examinations[i], options.timeout_seconds);

    std::wstring text;
    for (const Folder& folder : folders) {
        // The headings are a row like the others, so the column widths allow for them too.
        std::vector<std::vector<std::wstring>> table = {
            {L"file", L"FreeFrame name", L"bits", L"depth", L"inputs", L"parameters", L"loads"}};
        for (const PluginRow& row : folder.rows)
            table.push_back({row.file, row.name, row.bits, row.depth, row.inputs, row.parameters, row.loads});
        std::vector<size_t> widths(table[0].size(), 0);
        for (const auto& cells : table)
            for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], cells[c].size());
        text += folder.path + L"\n";
        for (const auto& cells : table) {
            std::wstring line = L"  ";
            // Each cell is filled up to its column's width plus two blanks: 5 characters in a
            // column of 8 get 5 blanks. The last cell is added below without padding, so lines do
            // not end in blanks.
            for (size_t c = 0; c + 1 < cells.size(); ++c) line += cells[c] + std::wstring(widths[c] - cells[c].size() + 2, L' ');
            text += line + cells.back() + L"\n";
        }
    }
    // Folders are kept only if they hold files, so an empty text means that no DLL was found in
    // any of them.
    if (text.empty()) text = L"no plug-ins found in " + searched + L" (ORVANE_PLUGIN_PATH adds folders)\n";
    Write(OutputStream::Out, text);
}

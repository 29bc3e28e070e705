/*
 * Finding the plug-in, see plugin_lookup.h.
 */
#include "tools/host/plugin_lookup.h"

#include "tools/host/paths.h"
#include "tools/host/text.h"
#include "tools/host/tool_error.h"

namespace {

bool HasSeparator(const std::wstring& text) { return text.find_first_of(L"\\/:") != std::wstring::npos; }

}  // namespace

std::vector<std::wstring> PluginFolders()
{
    std::vector<std::wstring> folders;
    auto add = [&folders](std::wstring folder) {
        folder = Trimmed(folder);
        if (folder.empty()) return;
        // Shown and searched in the platform's own form: C:/a and a\..\b
        // become full paths with backslashes.
        DWORD size = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
        std::wstring full(size, L'\0');
        DWORD length = size ? GetFullPathNameW(folder.c_str(), size, full.data(), nullptr) : 0;
        if (length > 0 && length < size) folder = full.substr(0, length);
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        folders.push_back(folder);
    };
    const std::wstring list = EnvironmentValue(L"ORVANE_PLUGIN_PATH");
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring entry = list.substr(start, end - start);
        start = end + 1;
        if (!entry.empty() && entry[0] == L'/' && RunningUnderWine()) {
            // Unix folders, as a Linux shell would list them.
            for (size_t from = 0; from <= entry.size();) {
                size_t to = entry.find(L':', from);
                if (to == std::wstring::npos) to = entry.size();
                std::wstring windows;
                if (to > from && WindowsPathOfUnix(Utf8(entry.substr(from, to - from)), &windows)) add(windows);
                from = to + 1;
            }
        } else {
            add(entry);
        }
    }
    add(ProgramFolder() + L"plugins");
    return folders;
}

PluginFile FindPlugin(const std::wstring& given)
{
    PluginFile plugin;
    plugin.given = given;
    if (!HasSeparator(given)) {
        const std::wstring file = LowerExtension(given) == L".dll" ? given : given + L".dll";
        std::wstring searched;
        for (const std::wstring& folder : PluginFolders()) {
            if (IsFile(folder + file)) {
                plugin.path = FullPath(folder + file, ExitCode::PluginUnusable, L"a plug-in path");
                return plugin;
            }
            searched += (searched.empty() ? L"" : L", ") + folder;
        }
        // Last, a file of that name in the current folder.
        plugin.path = FullPath(given, ExitCode::PluginUnusable, L"a plug-in path");
        if (IsFile(plugin.path)) return plugin;
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" is not found: no " + file + L" in " +
                                                      searched + L" (ORVANE_PLUGIN_PATH adds folders), nor in the "
                                                      L"current folder; orvane plugins lists what is there");
    }
    plugin.path = FullPath(given, ExitCode::PluginUnusable, L"a plug-in path");
    return plugin;
}

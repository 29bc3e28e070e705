/*
 * Finding the plug-in, see plugin_lookup.h.
 */
#include "tools/host/plugin_lookup.h"

#include "tools/host/paths.h"
#include "tools/host/text.h"
#include "tools/host/tool_error.h"

namespace {

bool HasSeparator(const std::wstring& text) { return text.find_first_of(L"\\/:") != std::wstring::npos; }

// Adds `folder` in the platform's own form, as it is shown and searched:
// C:/a and a\..\b become full paths with backslashes.
void AddFolder(std::vector<std::wstring>* folders, std::wstring folder)
{
    folder = Trimmed(folder);
    if (folder.empty()) return;
    DWORD size = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    DWORD length = size ? GetFullPathNameW(folder.c_str(), size, full.data(), nullptr) : 0;
    if (length > 0 && length < size) folder = full.substr(0, length);
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    folders->push_back(folder);
}

// Unix folders, as a Linux shell would list them (Wine takes a relative one
// from the current folder).
void AddUnixFolders(std::vector<std::wstring>* folders, const std::wstring& entry)
{
    for (size_t from = 0; from <= entry.size();) {
        size_t to = entry.find(L':', from);
        if (to == std::wstring::npos) to = entry.size();
        const std::wstring folder = entry.substr(from, to - from);
        from = to + 1;
        std::wstring windows;
        if (!folder.empty() && WindowsPathOfUnix(Utf8(folder), &windows)) AddFolder(folders, windows);
    }
}

}  // namespace

std::vector<std::wstring> PluginPathFolders(const std::wstring& list)
{
    std::vector<std::wstring> folders;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        const std::wstring entry = list.substr(start, end - start);
        start = end + 1;
        if (!entry.empty() && entry[0] == L'/' && RunningUnderWine())
            AddUnixFolders(&folders, entry);
        else
            AddFolder(&folders, entry);
    }
    return folders;
}

std::vector<std::wstring> PluginFolders()
{
    std::vector<std::wstring> folders = PluginPathFolders(EnvironmentValue(L"ORVANE_PLUGIN_PATH"));
    AddFolder(&folders, ProgramFolder() + L"plugins");
    return folders;
}

PluginFile FindPlugin(const std::wstring& given) { return FindPluginIn(given, PluginFolders()); }

PluginFile FindPluginIn(const std::wstring& given, const std::vector<std::wstring>& folders)
{
    PluginFile plugin;
    plugin.given = given;
    if (HasSeparator(given)) {
        plugin.path = FullPath(given, ExitCode::PluginUnusable, L"a plug-in path");
        return plugin;
    }
    const std::wstring file = LowerExtension(given) == L".dll" ? given : given + L".dll";
    std::wstring searched;
    for (const std::wstring& folder : folders) {
        if (IsFile(folder + file)) {
            plugin.path = FullPath(folder + file, ExitCode::PluginUnusable, L"a plug-in path");
            return plugin;
        }
        searched += (searched.empty() ? L"" : L", ") + folder;
    }
    // Last the current folder: NAME.dll, then a file named NAME itself.
    for (const std::wstring& name : {file, given}) {
        plugin.path = FullPath(name, ExitCode::PluginUnusable, L"a plug-in path");
        if (IsFile(plugin.path)) return plugin;
    }
    throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" is not found: no " + file + L" in " + searched +
                                                  L" (ORVANE_PLUGIN_PATH adds folders), nor in the current folder; "
                                                  L"orvane plugins lists what is there");
}

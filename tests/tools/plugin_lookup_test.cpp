/*
 * orvane.exe's finding of --plugin (tools/host/plugin_lookup.h) on the
 * cases bin/orvane's finder is held to as well (plugin_lookup_cases.inc):
 * a NAME searched in the folders of ORVANE_PLUGIN_PATH, then in the
 * program's own plugins\, then in the current folder, without case; a value
 * with a folder in it taken as a path.
 */
#include "test_paths.h"

#include "tools/host/paths.h"
#include "tools/host/plugin_lookup.h"
#include "tools/host/tool_error.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvane_test {
namespace {

struct LookupCase {
    const char* name;
    const char* plugin_path;
    const char* given;
    const char* found;
};

const char* const kFiles[] = {
#define LOOKUP_FILE(path) path,
#define LOOKUP_CASE(name, plugin_path, given, found)
#include "plugin_lookup_cases.inc"
#undef LOOKUP_FILE
#undef LOOKUP_CASE
};

const LookupCase kCases[] = {
#define LOOKUP_FILE(path)
#define LOOKUP_CASE(name, plugin_path, given, found) {#name, plugin_path, given, found},
#include "plugin_lookup_cases.inc"
#undef LOOKUP_FILE
#undef LOOKUP_CASE
};

std::wstring Windows(std::string path)
{
    for (char& c : path)
        if (c == '/') c = '\\';
    return FromUtf8(path);
}

// Restores the current folder when the case ends.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

// One process for the whole table: each row is a scratch folder of its own.
TEST(PluginLookup, FindsTheFileEachRowNames)
{
    for (const LookupCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string root = ScratchDir(std::string("plugin_lookup_") + c.name);
        for (const char* file : kFiles) {
            const std::filesystem::path path = Windows(root + file);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path).put('\0');
        }
        std::string unix_root;
        ASSERT_TRUE(UnixPath(Windows(root.substr(0, root.size() - 1)), &unix_root)) << "the tests run under Wine";
        std::string plugin_path = c.plugin_path;
        for (size_t at; (at = plugin_path.find("{root}")) != std::string::npos;) plugin_path.replace(at, 6, unix_root);

        CurrentFolder here(Windows(root + "here"));
        std::vector<std::wstring> folders = PluginPathFolders(FromUtf8(plugin_path));
        folders.push_back(Windows(root + "plugins\\"));
        try {
            const PluginFile plugin = FindPluginIn(FromUtf8(c.given), folders);
            const std::wstring expected = *c.found ? Windows(root + c.found) : L"";
            // Windows names compare without case.
            EXPECT_EQ(0, lstrcmpiW(expected.c_str(), plugin.path.c_str()))
                << "expected " << (*c.found ? Utf8(expected) : "none") << ", found " << Utf8(plugin.path);
            EXPECT_EQ(FromUtf8(c.given), plugin.given);
        } catch (const ToolError& error) {
            EXPECT_FALSE(*c.found) << "expected " << c.found << ": " << Utf8(error.Message());
            EXPECT_EQ(ExitCode::PluginUnusable, error.Code());
        }
    }
}

}  // namespace
}  // namespace orvane_test

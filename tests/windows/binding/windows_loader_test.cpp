/*
 * What only the Windows loader shows: a bare name reaches LoadLibraryA
 * unchanged, so its search rules apply to it; an absolute path is loaded so
 * that the libraries a plug-in imports are found in its own folder, whatever
 * the current directory.
 */
#include <windows.h>

#include <algorithm>

#include "binding_fixture.h"

namespace orvane_test {
namespace {

using BindingWindowsLoader = ProbeBindingTest;

TEST_F(BindingWindowsLoader, ABareNameIsFoundBesideTheProgram)
{
    // The application's folder is the first place LoadLibraryA searches.
    EXPECT_NE(binding.LoadPlugin("probe_plugin.dll"), orvane::kResultUnexpected);
    EXPECT_TRUE(binding.HasLiveInstance());
    EXPECT_TRUE(IsLibraryLoaded(probePath));
}

// Sets the process's current directory for the life of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path)
    {
        GetCurrentDirectoryA(sizeof m_saved, m_saved);
        m_set = SetCurrentDirectoryA(path.c_str()) != FALSE;
    }
    ~CurrentDirectory() { SetCurrentDirectoryA(m_saved); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    bool Set() const { return m_set; }

private:
    char m_saved[MAX_PATH] = {};
    bool m_set = false;
};

// dependent_plugin imports from dependent_helper, which sits beside it in a
// folder of their own (tests/fixture_plugins/dependent_plugin), and hands out
// the helper's instance id.
TEST_F(BindingWindowsLoader, APluginsOwnLibrariesAreFoundBesideIt)
{
    const std::string plugin = BinDir() + "dependent_plugin\\dependent_plugin.dll";
    std::string forwardSlashes = plugin;
    std::replace(forwardSlashes.begin(), forwardSlashes.end(), '\\', '/');
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"absolute path", plugin},
        {"absolute path with forward slashes", forwardSlashes},
    };
    // Neither the plug-in's folder nor the program's.
    const std::string elsewhere = ScratchDir("loader_elsewhere");
    for (const auto& c : cases) {
        const std::string context = c.name;
        orvane::PluginBinding fresh;
        fresh.SetVideoInfo(Geometry(8, 8));
        uint32_t result = 0;
        DWORD error = 0;
        {
            CurrentDirectory current(elsewhere);
            ASSERT_TRUE(current.Set()) << context;
            result = fresh.LoadPlugin(c.path.c_str());
            error = GetLastError();
        }
        EXPECT_HR(0x2468, result) << context << " (last error " << error << ")";
        EXPECT_TRUE(fresh.HasLiveInstance()) << context;
    }
}

}  // namespace
}  // namespace orvane_test

/*
 * Which plug-in paths the library seam counts as absolute Windows paths, the
 * ones loaded with the plug-in's own folder first in the search for the
 * libraries it imports. Portable: the rule is text, the same on every build.
 */
#include <gtest/gtest.h>

#include "core/plugin_library.h"

namespace {

TEST(PluginLibrary, AbsoluteWindowsPaths)
{
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"C:\\plugins\\effect.dll", true},
        {"z:/plugins/effect.dll", true},
        {"C:\\", true},
        {"\\\\server\\share\\effect.dll", true},
        {"//server/share/effect.dll", true},
        // Drive-relative and root-relative paths depend on a current directory.
        {"C:effect.dll", false},
        {"\\plugins\\effect.dll", false},
        {"/plugins/effect.dll", false},
        {"plugins\\effect.dll", false},
        {"effect.dll", false},
        {"1:\\effect.dll", false},
        {"C", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.absolute, orvane::IsAbsoluteWindowsPath(c.path)) << c.path;
    EXPECT_FALSE(orvane::IsAbsoluteWindowsPath(nullptr));
}

}  // namespace

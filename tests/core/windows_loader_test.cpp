/*
 * What only the Windows loader shows: a bare name reaches LoadLibraryA
 * unchanged, so its search rules apply to it. (A plug-in's own libraries,
 * found beside it for an absolute path, are tested on the filter:
 * tests/filter/plugin_interfaces_test.cpp.)
 */
#include <windows.h>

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

}  // namespace
}  // namespace orvane_test

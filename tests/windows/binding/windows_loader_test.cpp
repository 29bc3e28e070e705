/*
 * What only the Windows loader shows: the plug-in path reaches LoadLibraryA
 * unchanged, so its search rules apply to a bare name.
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

/*
 * A host application's first use of a created Orvane filter: a clip played
 * through it in the platform's graph (graph_clip.h) with a plug-in set
 * through IPluginPath once the filter is connected (which reconnects its
 * output), every frame coming out as the negative of the clip's, as an
 * inverting plug-in (the shipped invert, the fixture invert_all) makes it.
 *
 *   EXPECT_TRUE(PlaysTheClipInverted(filter.Get(), ScratchDir("mine"), ModulePath("invert_all_plugin")));
 *
 * COM must be initialised on the calling thread.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_INVERTED_CLIP_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_INVERTED_CLIP_H

#include <windows.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include <string>

namespace orvane_test {

// Writes folder + "clip.avi" (4 frames of 64x48) and plays it through the
// filter with the plug-in at plugin_path; fails naming the first step or
// frame that went wrong.
::testing::AssertionResult PlaysTheClipInverted(IBaseFilter* filter, const std::string& folder,
                                                const std::string& plugin_path);

}  // namespace orvane_test

#endif

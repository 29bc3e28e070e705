/*
 * A fake of the core's loader seam (core/plugin_library.h) with the one
 * FreeFrame 1.0 plug-in it pretends to load, for programs that must never
 * load a real library: the fuzz targets. Such a program compiles
 * fake_plugin_library.cpp in place of core/plugin_library.cpp, and the
 * binding then loads TheFakePlugin() whatever path it is given.
 *
 * The plug-in answers as its settings say and aborts the program at any call
 * a host must not make: a call before a load or after the last unload, an
 * instance call for an id that is not the live instance, a second
 * instance, an instance of a depth it does not take, a frame call without a
 * frame. A frame call inverts the frame's width * height * 3 bytes, the
 * packed 24-bit frame FreeFrame 1.0 defines (for an instance of 32-bit
 * frames width * height 4-byte pixels, alpha included), and reads and
 * writes back the kFrameSlackBytes after it, so a host that hands over a
 * shorter buffer shows under AddressSanitizer.
 *
 * Single-threaded, like the programs it serves.
 */
#ifndef ORVANE_TESTS_SUPPORT_FAKE_PLUGIN_LIBRARY_H
#define ORVANE_TESTS_SUPPORT_FAKE_PLUGIN_LIBRARY_H

#include <string>

#include "core/freeframe.h"

namespace orvane_test {

struct FakePlugin {
    // Settings, made before a load.
    bool loads = true;                // OpenLibrary succeeds
    bool hasEntry = true;             // the library exports plugMain
    bool refusesInitialise = false;   // FF_INITIALISE answers FF_FAIL
    bool takes24Bit = true;           // FF_GETPLUGINCAPS(FF_CAP_24BITVIDEO) answers FF_SUPPORTED
    bool takes32Bit = false;          // FF_GETPLUGINCAPS(FF_CAP_32BITVIDEO) answers FF_SUPPORTED
    bool refusesInstantiate = false;  // FF_INSTANTIATE answers FF_FAIL
    FFInstanceID instanceId = 1;      // what a successful FF_INSTANTIATE answers
    bool checksPath = false;          // OpenLibrary requires the path to be expectedPath
    std::string expectedPath;

    // What the host's calls left.
    int openCount = 0;  // loads not yet closed
    bool instanceLive = false;
    VideoInfoStruct instanceInfo = {0, 0, 0, 0};
    int framesProcessed = 0;
};

// The one fake plug-in; reset it (= FakePlugin{}) before each run.
FakePlugin& TheFakePlugin();

// Ends the program at once when the condition does not hold: a fuzzer's finding.
void Require(bool condition);

}  // namespace orvane_test

#endif

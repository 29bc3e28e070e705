// The fake loader and plug-in: see fake_plugin_library.h.
#include "fake_plugin_library.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/frame_rows.h"
#include "core/plugin_library.h"
#include "core/plugin_path_record.h"

namespace orvane_test {

namespace {

// Both halves share this one object: the loader functions below keep openCount, and FakePlugMain
// reads the settings and records the instance and frames.
FakePlugin g_plugin;
int g_libraryToken;  // its address is the fake library's handle

// What param carries depends on functionCode: a capability number, the address of a
// VideoInfoStruct, or the address of the frame's pixels. A code without a case answers FF_FAIL
// rather than aborting.
FFMixed FF_CALL FakePlugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    FakePlugin& plugin = g_plugin;
    Require(plugin.openCount > 0);
    switch (functionCode) {
    case FF_INITIALISE:
        return plugin.refusesInitialise ? FF_FAIL : FF_SUCCESS;
    case FF_DEINITIALISE:
        return FF_SUCCESS;
    case FF_GETPLUGINCAPS:
        if (param == FF_CAP_24BITVIDEO) return plugin.takes24Bit ? FF_SUPPORTED : FF_UNSUPPORTED;
        if (param == FF_CAP_32BITVIDEO) return plugin.takes32Bit ? FF_SUPPORTED : FF_UNSUPPORTED;
        return FF_UNSUPPORTED;
    case FF_INSTANTIATE: {
        Require(param != 0 && !plugin.instanceLive);
        if (plugin.refusesInstantiate) return FF_FAIL;
        // Kept as a copy because later frame calls take their size and depth from it, while param
        // then points to the frame.
        std::memcpy(&plugin.instanceInfo, reinterpret_cast<const void*>(param), sizeof plugin.instanceInfo);
        // 32-bit is accepted only from a plug-in that does not take 24-bit: with both settings
        // true, FF_DEPTH_32 gives true && !true and aborts. Any other depth needs takes24Bit.
        Require(plugin.instanceInfo.bitDepth == FF_DEPTH_32 ? plugin.takes32Bit && !plugin.takes24Bit
                                                            : plugin.takes24Bit);
        plugin.instanceLive = true;
        return static_cast<FFMixed>(plugin.instanceId);
    }
    case FF_DEINSTANTIATE:
        Require(plugin.instanceLive && instanceId == plugin.instanceId);
        plugin.instanceLive = false;
        return FF_SUCCESS;
    case FF_PROCESSFRAME: {
        Require(plugin.instanceLive && instanceId == plugin.instanceId && param != 0);
        uint8_t* frame = reinterpret_cast<uint8_t*>(param);
        const size_t pixelBytes = plugin.instanceInfo.bitDepth == FF_DEPTH_32 ? 4u : 3u;
        // Widened to size_t before multiplying. Rows have no padding here: 321 x 240 at 3 bytes is
        // 231120.
        const size_t bytes = size_t{plugin.instanceInfo.frameWidth} * plugin.instanceInfo.frameHeight * pixelBytes;
        // Alpha too: the host must not take it back.
        for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(~frame[i]);
        // As plug-ins that move pixels 4 bytes at a time do: the sanitizers
        // see a buffer that ends before the slack.
        volatile uint8_t* after = frame + bytes;
        // Values stay as they were; volatile keeps the compiler from dropping these reads and
        // writes.
        for (size_t i = 0; i < orvane::kFrameSlackBytes; ++i) after[i] = after[i];
        ++plugin.framesProcessed;
        return FF_SUCCESS;
    }
    default:
        return FF_FAIL;
    }
}

}  // namespace

FakePlugin& TheFakePlugin()
{
    return g_plugin;
}

void Require(bool condition)
{
    // Unlike assert, this still checks when NDEBUG is defined.
    if (!condition) std::abort();
}

}  // namespace orvane_test

namespace orvane {

using orvane_test::Require;

LibraryHandle OpenLibrary(const char* path)
{
    orvane_test::FakePlugin& plugin = orvane_test::TheFakePlugin();
    Require(path != nullptr);
    if (plugin.checksPath) {
        // The bounded length check comes first, so the comparison runs only on a path that ends
        // within kPluginPathSize bytes.
        Require(strnlen(path, kPluginPathSize) < kPluginPathSize && plugin.expectedPath == path);
    }
    // A refused load is not counted, so it needs no CloseLibrary.
    if (!plugin.loads) return nullptr;
    ++plugin.openCount;
    return &orvane_test::g_libraryToken;
}

void* FindLibraryEntry(LibraryHandle library, const char* name)
{
    Require(library == &orvane_test::g_libraryToken && std::strcmp(name, "plugMain") == 0);
    return orvane_test::TheFakePlugin().hasEntry ? reinterpret_cast<void*>(&orvane_test::FakePlugMain) : nullptr;
}

void CloseLibrary(LibraryHandle library)
{
    orvane_test::FakePlugin& plugin = orvane_test::TheFakePlugin();
    // A null handle from a refused load aborts here too, as does one close too many.
    Require(library == &orvane_test::g_libraryToken && plugin.openCount > 0);
    --plugin.openCount;
}

}  // namespace orvane

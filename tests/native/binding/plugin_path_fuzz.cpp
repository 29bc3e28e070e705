/*
 * libFuzzer target for plug-in path records, built by the fuzz tree (clang):
 * 256 arbitrary bytes as SetPluginPath receives them, stored the way the
 * filter stores them (core/plugin_path.h) and loaded through the filter's
 * binding, twice, as two SetPluginPath calls with the same record do.
 *
 * The platform loader is replaced by a fake one (this file's OpenLibrary,
 * FindLibraryEntry and CloseLibrary, in place of core/plugin_library.cpp),
 * so no input can load a real library; the byte after the record, when there
 * is one, chooses what the fake library does: load or not, export plugMain or
 * not, refuse FF_INITIALISE or FF_INSTANTIATE, and which instance id it gives.
 *
 * Besides the sanitizers' findings it checks: the stored text ends within the
 * record and keeps every byte before its end; the loader receives exactly
 * that text; instance calls reach only the live instance; the frame call
 * reaches the plug-in exactly when an instance is live; and the binding frees
 * every library it loaded and every instance it created.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/plugin_binding.h"
#include "core/plugin_library.h"
#include "core/plugin_path.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

// What the byte after the record asks of the fake library.
enum Behaviour : uint8_t {
    kLoads = 1,
    kHasEntry = 2,
    kRefusesInitialise = 4,
    kRefusesInstantiate = 8,
    // Bits 4 and 5 pick the instance id from kInstanceIds.
};
constexpr FFInstanceID kInstanceIds[] = {0, 1, 0xFFFFFFFEu, static_cast<FFInstanceID>(~uintptr_t{0} - 1)};

struct FakeLibrary {
    uint8_t behaviour = 0;
    std::string expectedPath;
    int openCount = 0;
    bool instanceLive = false;
    FFInstanceID liveId = 0;
    int framesProcessed = 0;
};
FakeLibrary g_library;
int g_libraryToken;  // its address is the fake library's handle

FFMixed FF_CALL FakePlugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    Require(g_library.openCount > 0);
    switch (functionCode) {
    case FF_INITIALISE:
        return g_library.behaviour & kRefusesInitialise ? FF_FAIL : FF_SUCCESS;
    case FF_INSTANTIATE: {
        Require(param != 0);  // the geometry
        Require(!g_library.instanceLive);
        if (g_library.behaviour & kRefusesInstantiate) return FF_FAIL;
        g_library.instanceLive = true;
        g_library.liveId = kInstanceIds[(g_library.behaviour >> 4) & 3];
        return static_cast<FFMixed>(g_library.liveId);
    }
    case FF_PROCESSFRAME:
        Require(g_library.instanceLive && instanceId == g_library.liveId && param != 0);
        ++g_library.framesProcessed;
        return FF_SUCCESS;
    case FF_DEINSTANTIATE:
        Require(g_library.instanceLive && instanceId == g_library.liveId);
        g_library.instanceLive = false;
        return FF_SUCCESS;
    case FF_DEINITIALISE:
        return FF_SUCCESS;
    default:
        return FF_FAIL;
    }
}

}  // namespace

namespace orvane {

LibraryHandle OpenLibrary(const char* path)
{
    Require(path != nullptr && strnlen(path, kPluginPathSize) < kPluginPathSize);
    Require(g_library.expectedPath == path);
    if (!(g_library.behaviour & kLoads)) return nullptr;
    ++g_library.openCount;
    return &g_libraryToken;
}

void* FindLibraryEntry(LibraryHandle library, const char* name)
{
    Require(library == &g_libraryToken && std::strcmp(name, "plugMain") == 0);
    return g_library.behaviour & kHasEntry ? reinterpret_cast<void*>(&FakePlugMain) : nullptr;
}

void CloseLibrary(LibraryHandle library)
{
    Require(library == &g_libraryToken && g_library.openCount > 0);
    --g_library.openCount;
}

}  // namespace orvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using orvane::kPluginPathSize;
    char record[kPluginPathSize] = {};
    std::memcpy(record, data, size < kPluginPathSize ? size : kPluginPathSize);
    g_library = FakeLibrary{};
    g_library.behaviour = size > kPluginPathSize ? data[kPluginPathSize] : kLoads | kHasEntry;

    char stored[kPluginPathSize];
    orvane::StorePluginPath(record, stored);
    const size_t length = strnlen(stored, sizeof stored);
    Require(length < sizeof stored);
    Require(std::memcmp(stored, record, length) == 0);
    g_library.expectedPath.assign(stored, length);

    const bool live = (g_library.behaviour & (kLoads | kHasEntry | kRefusesInitialise | kRefusesInstantiate)) ==
                      (kLoads | kHasEntry);
    {
        orvane::PluginBinding binding;
        binding.SetVideoInfo({4, 2, FF_DEPTH_24, FF_ORIENTATION_BL});
        uint8_t frame[4 * 2 * 3] = {};
        for (int load = 0; load < 2; ++load) {
            const uint32_t result = binding.LoadPlugin(stored);
            Require(binding.HasLiveInstance() == live);
            Require(binding.HasLibrary() == ((g_library.behaviour & kLoads) != 0));
            if (!(g_library.behaviour & kLoads) || !(g_library.behaviour & kHasEntry))
                Require(result == orvane::kResultUnexpected);
            const int framesBefore = g_library.framesProcessed;
            binding.ProcessFrame(frame, sizeof frame, 4, 2);
            Require(g_library.framesProcessed == framesBefore + (live ? 1 : 0));
            Require(g_library.openCount == (binding.HasLibrary() ? 1 : 0));
        }
    }
    Require(g_library.openCount == 0 && !g_library.instanceLive);
    return 0;
}

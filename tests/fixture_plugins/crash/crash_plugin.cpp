/*
 * crash_plugin: a FreeFrame 1.0 effect for hosts' tests that crashes, or
 * ends the process, inside one of its calls. The environment chooses, read
 * at FF_INSTANTIATE (so a host's child process inherits the test's choice):
 *
 *   ORVANE_CRASH_IN     the call: FF_PROCESSFRAME (the default), once
 *                       ORVANE_CRASH_AFTER frames have passed unchanged
 *                       (default 2); FF_INSTANTIATE; or FF_DEINSTANTIATE
 *   ORVANE_CRASH_HOW    what it does there: write_null (the default: an
 *                       access violation), stack_overflow, or on Windows
 *                       ExitProcess (with 0), TerminateProcess (its own
 *                       process, with 0), ExitProcess_looked_up (found with
 *                       GetProcAddress), exit (with 3), _exit (with 0), abort
 *
 * Everything else is a well-behaved 24-bit effect without parameters.
 */
#include <cstdlib>
#include <cstring>

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'C', 'R', 'S'},
                           {'C', 'r', 'a', 's', 'h', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
orvane_fixture::SingleInstance g_instance(0x0C0C);
unsigned g_frames = 0;
unsigned g_crash_after = 2;
FFUInt32 g_crash_in = FF_PROCESSFRAME;
const char* g_crash_how = "write_null";

const char* Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

void ReadSettings()
{
    g_crash_after = static_cast<unsigned>(std::strtoul(Setting("ORVANE_CRASH_AFTER", "2"), nullptr, 10));
    const char* in = Setting("ORVANE_CRASH_IN", "FF_PROCESSFRAME");
    g_crash_in = std::strcmp(in, "FF_INSTANTIATE") == 0     ? FF_INSTANTIATE
                 : std::strcmp(in, "FF_DEINSTANTIATE") == 0 ? FF_DEINSTANTIATE
                                                            : FF_PROCESSFRAME;
    g_crash_how = Setting("ORVANE_CRASH_HOW", "write_null");
}

// Deep enough for any stack: each level keeps a page of its own, and the
// sum after the call keeps the compiler from making a loop of it.
__attribute__((noinline)) unsigned Descend(unsigned depth, unsigned limit)
{
    volatile unsigned char page[4096];
    page[depth % sizeof page] = static_cast<unsigned char>(depth);
    return depth >= limit ? depth : Descend(depth + 1, limit) + page[depth % sizeof page];
}

bool Is(const char* how) { return std::strcmp(g_crash_how, how) == 0; }

// The fault under test.
FFMixed Crash()
{
    if (Is("stack_overflow")) return Descend(0, ~0u);
#if defined(_WIN32)
    if (Is("ExitProcess")) ExitProcess(0);
    if (Is("TerminateProcess")) TerminateProcess(GetCurrentProcess(), 0);
    if (Is("ExitProcess_looked_up")) {
        using ExitProcessProc = VOID(WINAPI*)(UINT);
        auto exit_process = reinterpret_cast<ExitProcessProc>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess")));
        exit_process(0);
    }
    if (Is("exit")) std::exit(3);
    if (Is("_exit")) _exit(0);
    if (Is("abort")) std::abort();
#endif
    volatile uint8_t* nowhere = nullptr;
    *nowhere = 1;
    return FF_FAIL;
}

FFMixed Instantiate(FFMixed param)
{
    if (g_instance.Live() || param == 0) return FF_FAIL;
    g_frames = 0;
    ReadSettings();
    if (g_crash_in == FF_INSTANTIATE) return Crash();
    return g_instance.Claim();
}

FFMixed Deinstantiate(FFInstanceID instanceId)
{
    if (g_instance.IsLive(instanceId) && g_crash_in == FF_DEINSTANTIATE) return Crash();
    return g_instance.Release(instanceId);
}

FFMixed ProcessFrame(FFInstanceID instanceId, FFMixed)
{
    if (!g_instance.IsLive(instanceId)) return FF_FAIL;
    if (g_crash_in == FF_PROCESSFRAME && g_frames++ >= g_crash_after) return Crash();
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO}, Instantiate, Deinstantiate, ProcessFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}

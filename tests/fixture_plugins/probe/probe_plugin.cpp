/*
 * probe_plugin: the hosts' witness. A FreeFrame 1.0 plug-in that records every
 * call it receives (code, param, instance id, answer, and the VideoInfoStruct
 * or SetParameterStruct that param points to) and its own load and unload in
 * the probe channel, answers as the test wrote into the channel, and flags an
 * instance call for an id that is not a live instance of this load (never
 * returned by its FF_INSTANTIATE, or already deinstantiated) and a frame call
 * without a frame.
 *
 * Behaviour without overrides: FF_INITIALISE and FF_DEINITIALISE succeed;
 * FF_INSTANTIATE makes a live instance for the VideoInfoStruct it is given;
 * FF_PROCESSFRAME XORs the frame's bytes (3 or 4 a pixel, as the instance's
 * depth says) with answers.frameXor when that is set, and touches the
 * answers.touchPastFrame bytes after it; the parameter codes serve
 * answers.parameter*, FF_SETPARAMETER changing the current value,
 * FF_GETPARAMETERDISPLAY answering answers.parameterDisplays (FF_FAIL for one
 * left all zero); the video depths are answers.videoCapabilities, 24-bit only
 * when that is 0.
 *
 * Every call runs under the channel's lock, so the probe is safe to call from
 * several hosts at once, and tests read a consistent record.
 */
#include <cstring>

#include "common/fixture_main.h"
#include "core/freeframe.h"
#include "probe_channel.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using namespace orvane_probe;

constexpr uint32_t kMaxLive = 16;

struct LiveInstance {
    bool used;
    FFInstanceID id;
    VideoInfoStruct info;
};

// State of this load of the library; gone with it, as a real plug-in's is.
ProbeChannel g_channel;
ProbeChannelBlock g_fallback;  // used only if the channel cannot be opened
LiveInstance g_live[kMaxLive];
uint8_t g_names[kMaxParameters][kNameBytes];
uint8_t g_displays[kMaxParameters][kNameBytes];
PluginInfoStruct g_info = {1, 0, {'O', 'P', 'R', 'B'}, {'O', 'r', 'v', 'a', 'n', 'e', ' ', 'P', 'r', 'o', 'b', 'e'},
                           FF_EFFECT};
const orvane_fixture::PluginAnswers kPlugin = {&g_info, nullptr, FF_CAP_24BITVIDEO};

ProbeChannelBlock* Block()
{
    return g_channel.Block() != nullptr ? g_channel.Block() : &g_fallback;
}

LiveInstance* FindLive(FFInstanceID id)
{
    for (LiveInstance& live : g_live)
        if (live.used && live.id == id) return &live;
    return nullptr;
}

FFMixed FloatAnswer(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool Overridden(const ProbeAnswers& answers, uint32_t code, FFMixed* answer)
{
    for (const ProbeOverride& o : answers.overrides) {
        if (o.enabled && o.code == code) {
            *answer = static_cast<FFMixed>(o.answer);
            return true;
        }
    }
    return false;
}

void KeepData(ProbeCall* call, FFMixed param, uint32_t size)
{
    if (param == 0) return;
    std::memcpy(call->data, reinterpret_cast<const void*>(param), size);
    call->dataSize = size;
}

FFMixed Instantiate(ProbeChannelBlock* block, FFMixed param)
{
    if (param == 0) return FF_FAIL;
    LiveInstance* slot = nullptr;
    for (LiveInstance& live : g_live)
        if (!live.used) slot = &live;
    if (slot == nullptr) return FF_FAIL;
    const uint32_t n = block->instantiateCount++;
    const ProbeAnswers& answers = block->answers;
    slot->id = static_cast<FFInstanceID>(n < answers.instanceIdCount ? answers.instanceIds[n] : 0x5100u + 0x10u * n);
    std::memcpy(&slot->info, reinterpret_cast<const void*>(param), sizeof slot->info);
    slot->used = true;
    return static_cast<FFMixed>(slot->id);
}

void ProcessFrame(const VideoInfoStruct& info, FFMixed frame, const ProbeAnswers& answers)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(frame);
    const size_t count = size_t{info.frameWidth} * info.frameHeight * (info.bitDepth == FF_DEPTH_32 ? 4u : 3u);
    if (answers.frameXor != 0)
        for (size_t i = 0; i < count; ++i) bytes[i] ^= static_cast<uint8_t>(answers.frameXor);
    volatile uint8_t* after = bytes + count;
    for (uint32_t i = 0; i < answers.touchPastFrame; ++i) after[i] = after[i];
}

// FF_GETPLUGINCAPS, when the test named the video depths.
bool AnswerVideoCapability(const ProbeAnswers& answers, uint32_t code, FFMixed param, FFMixed* answer)
{
    if (answers.videoCapabilities == 0 || code != FF_GETPLUGINCAPS || param > FF_CAP_32BITVIDEO) return false;
    *answer = (answers.videoCapabilities >> param) & 1u ? FF_TRUE : FF_FALSE;
    return true;
}

// Answers one call, setting call->flag when it broke the rules and keeping
// the record param points to. Runs under the channel lock.
FFMixed Answer(ProbeChannelBlock* block, uint32_t code, FFMixed param, FFInstanceID instanceId, ProbeCall* call)
{
    ProbeAnswers& answers = block->answers;
    const bool instanceCall = code == FF_PROCESSFRAME || code == FF_SETPARAMETER || code == FF_GETPARAMETER ||
                              code == FF_GETPARAMETERDISPLAY || code == FF_DEINSTANTIATE;
    LiveInstance* live = instanceCall ? FindLive(instanceId) : nullptr;
    if (instanceCall && live == nullptr) call->flag = kFlagInstanceNotLive;
    else if (code == FF_PROCESSFRAME && param == 0) call->flag = kFlagNullFrame;
    if (code == FF_INSTANTIATE) KeepData(call, param, sizeof(VideoInfoStruct));
    if (code == FF_SETPARAMETER) KeepData(call, param, sizeof(SetParameterStruct));

    FFMixed overridden;
    if (Overridden(answers, code, &overridden)) return overridden;
    if (call->flag != kFlagNone) return FF_FAIL;

    FFMixed pluginAnswer;
    if (AnswerVideoCapability(answers, code, param, &pluginAnswer)) return pluginAnswer;
    if (orvane_fixture::AnswerPluginCall(kPlugin, code, param, &pluginAnswer)) return pluginAnswer;
    switch (code) {
    case FF_INSTANTIATE:
        return Instantiate(block, param);
    case FF_DEINSTANTIATE:
        live->used = false;
        return FF_SUCCESS;
    case FF_PROCESSFRAME:
        ProcessFrame(live->info, param, answers);
        return FF_SUCCESS;
    case FF_GETNUMPARAMETERS:
        return answers.parameterCount;
    }
    // The parameter codes: param is an index, or for FF_SETPARAMETER the record.
    const uint32_t index = code == FF_SETPARAMETER ? call->Parameter().index : static_cast<uint32_t>(param);
    const bool known = index < answers.parameterCount && index < kMaxParameters;
    switch (code) {
    case FF_GETPARAMETERNAME:
        if (!known) return FF_FAIL;
        std::memcpy(g_names[index], answers.parameterNames[index], kNameBytes);
        return reinterpret_cast<FFMixed>(g_names[index]);
    case FF_GETPARAMETERDEFAULT:
        return known ? FloatAnswer(answers.parameterDefaults[index]) : FF_FAIL;
    case FF_GETPARAMETERDISPLAY: {
        static const uint8_t kNone[kNameBytes] = {};
        if (!known || std::memcmp(answers.parameterDisplays[index], kNone, kNameBytes) == 0) return FF_FAIL;
        std::memcpy(g_displays[index], answers.parameterDisplays[index], kNameBytes);
        return reinterpret_cast<FFMixed>(g_displays[index]);
    }
    case FF_GETPARAMETER:
        return known ? FloatAnswer(answers.parameterValues[index]) : FF_FAIL;
    case FF_SETPARAMETER:
        if (!known || call->dataSize == 0) return FF_FAIL;
        answers.parameterValues[index] = call->Parameter().value;
        return FF_SUCCESS;
    }
    return FF_FAIL;
}

void RecordEvent(uint32_t event)
{
    ProbeChannelLock lock(Block());
    ProbeCall call{};
    call.code = event;
    RecordCall(Block(), call);
}

void Attach()
{
    g_channel.Open();
    RecordEvent(kEventLoaded);
}

void Detach()
{
    RecordEvent(kEventUnloaded);
    g_channel.Close();
}

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    ProbeChannelBlock* block = Block();
    ProbeChannelLock lock(block);
    ProbeCall call{};
    call.code = functionCode;
    call.param = param;
    call.instanceId = instanceId;
    const FFMixed answer = Answer(block, functionCode, param, instanceId, &call);
    call.answer = answer;
    RecordCall(block, call);
    return answer;
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) Attach();
    if (reason == DLL_PROCESS_DETACH) Detach();
    return TRUE;
}
#else
__attribute__((constructor)) static void ProbeLoaded()
{
    Attach();
}
__attribute__((destructor)) static void ProbeUnloaded()
{
    Detach();
}
#endif

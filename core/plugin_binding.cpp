/*
 * PluginBinding: load, instantiate, frame call, parameter pass-throughs and
 * teardown of one FreeFrame 1.0 plug-in, each under the plug-in lock.
 */
#include "core/plugin_binding.h"

#include <cstring>

namespace orvane {

namespace {

// Status and count answers fill only the low 32 bits of a pointer-wide result.
uint32_t Low32(FFMixed answer)
{
    return static_cast<uint32_t>(answer);
}

bool Failed(FFMixed answer)
{
    return Low32(answer) == FF_FAIL;
}

float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t BitsFromFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

PluginBinding::PluginBinding() = default;

PluginBinding::~PluginBinding()
{
    UnloadPlugin();
}

FFMixed PluginBinding::Call(uint32_t functionCode, FFMixed param) const
{
    return m_pfnPlugMain(functionCode, param, m_dwInstanceId);
}

uint32_t PluginBinding::LoadPlugin(const char* path)
{
    PluginLockGuard guard(m_PluginLock);
    UnloadLocked();

    m_hPluginModule = OpenLibrary(path);
    if (m_hPluginModule == nullptr) return kResultUnexpected;
    m_pfnPlugMain = reinterpret_cast<FF_Main_FuncPtr>(FindLibraryEntry(m_hPluginModule, "plugMain"));
    if (m_pfnPlugMain == nullptr) return kResultUnexpected;

    const uint32_t initialised = Low32(Call(FF_INITIALISE, 0));
    if (initialised != FF_SUCCESS) return initialised;

    const FFMixed instance = Call(FF_INSTANTIATE, reinterpret_cast<FFMixed>(&m_VideoInfo));
    if (!Failed(instance)) {
        m_dwInstanceId = static_cast<FFInstanceID>(instance);
        m_bInstanceLive = true;
        m_LiveVideoInfo = m_VideoInfo;
    }
    return Low32(instance);
}

void PluginBinding::UnloadPlugin()
{
    PluginLockGuard guard(m_PluginLock);
    UnloadLocked();
}

void PluginBinding::UnloadLocked()
{
    if (m_pfnPlugMain != nullptr) {
        if (m_bInstanceLive) Call(FF_DEINSTANTIATE, 0);
        Call(FF_DEINITIALISE, 0);
    }
    m_bInstanceLive = false;
    if (m_hPluginModule != nullptr) CloseLibrary(m_hPluginModule);
    m_hPluginModule = nullptr;
    m_pfnPlugMain = nullptr;
}

void PluginBinding::ProcessFrame(void* frame, size_t bufferSize, uint32_t width, uint32_t height)
{
    if (frame == nullptr) return;
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr || !m_bInstanceLive) return;
    if (width != m_LiveVideoInfo.frameWidth || height != m_LiveVideoInfo.frameHeight) return;
    // 64-bit arithmetic: a 32-bit product wraps for large frames and would let
    // a small buffer through.
    const uint64_t needed = uint64_t{width} * height * 3u;
    if (uint64_t{bufferSize} < needed) return;
    Call(FF_PROCESSFRAME, reinterpret_cast<FFMixed>(frame));
}

void PluginBinding::SetVideoInfo(const VideoInfoStruct& info)
{
    // The plug-in may read m_VideoInfo through the address it was given, but
    // only during a call, and calls hold the lock.
    PluginLockGuard guard(m_PluginLock);
    m_VideoInfo = info;
}

VideoInfoStruct PluginBinding::GetVideoInfo() const
{
    PluginLockGuard guard(m_PluginLock);
    return m_VideoInfo;
}

uint32_t PluginBinding::GetNumParameters(uint32_t* count)
{
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr) return 0;
    if (count == nullptr) return kResultPointer;
    const FFMixed answer = Call(FF_GETNUMPARAMETERS, 0);
    if (!Failed(answer)) *count = Low32(answer);
    return Low32(answer);
}

uint32_t PluginBinding::GetParameterName(uint32_t index, char** name)
{
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr) return 0;
    if (name == nullptr || *name == nullptr) return kResultPointer;
    const FFMixed answer = Call(FF_GETPARAMETERNAME, index);
    const void* source = reinterpret_cast<const void*>(answer);
    if (!Failed(answer) && source != nullptr) std::memcpy(*name, source, 16);
    return Low32(answer);
}

uint32_t PluginBinding::GetParameterDefault(uint32_t index, float* value)
{
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr) return 0;
    if (value == nullptr) return kResultPointer;
    const FFMixed answer = Call(FF_GETPARAMETERDEFAULT, index);
    if (!Failed(answer)) *value = FloatFromBits(Low32(answer));
    return Low32(answer);
}

uint32_t PluginBinding::GetParameter(uint32_t index, float* value)
{
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr) return 0;
    if (!m_bInstanceLive) return FF_FAIL;
    if (value == nullptr) return kResultPointer;
    const FFMixed answer = Call(FF_GETPARAMETER, index);
    if (!Failed(answer)) *value = FloatFromBits(Low32(answer));
    return Low32(answer);
}

uint32_t PluginBinding::SetParameter(uint32_t index, float value)
{
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr) return 0;
    if (!m_bInstanceLive) return FF_FAIL;
    SetParameterStruct change;
    change.index = index;
    change.value = FloatFromBits(BitsFromFloat(value));
    return Low32(Call(FF_SETPARAMETER, reinterpret_cast<FFMixed>(&change)));
}

FF_Main_FuncPtr PluginBinding::GetPlugMainEntry() const
{
    PluginLockGuard guard(m_PluginLock);
    return m_pfnPlugMain;
}

uint32_t PluginBinding::CallPlugMain(uint32_t functionCode, FFMixed param, FFInstanceID instanceId,
                                     FFMixed* result)
{
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr) return 0;
    if (result == nullptr) return kResultPointer;
    *result = m_pfnPlugMain(functionCode, param, instanceId);
    return Low32(*result);
}

bool PluginBinding::HasLibrary() const
{
    PluginLockGuard guard(m_PluginLock);
    return m_hPluginModule != nullptr;
}

bool PluginBinding::HasLiveInstance() const
{
    PluginLockGuard guard(m_PluginLock);
    return m_bInstanceLive;
}

FFInstanceID PluginBinding::GetInstanceId() const
{
    PluginLockGuard guard(m_PluginLock);
    return m_dwInstanceId;
}

}  // namespace orvane

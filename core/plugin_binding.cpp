/*
 * PluginBinding: load, instantiate, frame call, parameter pass-throughs and
 * teardown of one FreeFrame 1.0 plug-in, each under the plug-in lock.
 */
#include "core/plugin_binding.h"

#include <cstring>
#include <new>

#include "core/frame_rows.h"
#include "core/rgb32_rows.h"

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

// Float values travel as their bits, copied as bytes: a float loaded into
// the x87 unit of a 32-bit build comes out changed when it is a signaling
// NaN, and the plug-in and the caller are owed every value bit for bit.
void StoreFloatBits(uint32_t bits, float* value)
{
    std::memcpy(value, &bits, sizeof *value);
}

bool SameGeometry(const VideoInfoStruct& a, const VideoInfoStruct& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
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

    // Only a plain "no" to 24-bit video counts: a plug-in that does not answer
    // the question at all (FF_FAIL) is taken at its word as a FreeFrame 1.0
    // effect. After a "no", only a plain "yes" to 32-bit video lets it run.
    if (Low32(Call(FF_GETPLUGINCAPS, FF_CAP_24BITVIDEO)) != FF_FALSE) {
        m_dwPluginDepth = FF_DEPTH_24;
    } else if (Low32(Call(FF_GETPLUGINCAPS, FF_CAP_32BITVIDEO)) == FF_TRUE) {
        m_dwPluginDepth = FF_DEPTH_32;
    } else {
        return FF_FAIL;
    }
    m_bInstantiable = true;
    return Low32(InstantiateLocked());
}

FFMixed PluginBinding::InstantiateLocked()
{
    m_bInstantiated = true;
    m_InstanceVideoInfo = m_VideoInfo;
    // A 24-bit plug-in reads the geometry at m_VideoInfo itself; one that
    // takes only 32-bit frames gets a copy that says so.
    m_Rgb32VideoInfo = m_VideoInfo;
    m_Rgb32VideoInfo.bitDepth = FF_DEPTH_32;
    const VideoInfoStruct* given = m_dwPluginDepth == FF_DEPTH_32 ? &m_Rgb32VideoInfo : &m_VideoInfo;
    const FFMixed instance = Call(FF_INSTANTIATE, reinterpret_cast<FFMixed>(given));
    if (Failed(instance)) return instance;
    m_dwInstanceId = static_cast<FFInstanceID>(instance);
    m_bInstanceLive = true;

    const uint64_t workBytes = WorkFrameBytes(FrameRows::Of(m_VideoInfo.frameWidth, m_VideoInfo.frameHeight));
    if (workBytes > m_WorkFrame.size() && workBytes <= m_WorkFrame.max_size()) {
        // Made here, at the connection, so no frame allocates. Without it the
        // frames of this instance pass unprocessed.
        try {
            m_WorkFrame.resize(static_cast<size_t>(workBytes));
        } catch (const std::bad_alloc&) {
        }
    }
    return instance;
}

uint64_t PluginBinding::WorkFrameBytes(const FrameRows& rows) const
{
    if (m_dwPluginDepth == FF_DEPTH_32) return rows.Rgb32Bytes() + kFrameSlackBytes;
    if (rows.Padded()) return rows.PackedBytes() + kFrameSlackBytes;
    return 0;  // the plug-in works in the sample buffers themselves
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
    m_bInstantiable = false;
    m_bInstantiated = false;
    if (m_hPluginModule != nullptr) CloseLibrary(m_hPluginModule);
    m_hPluginModule = nullptr;
    m_pfnPlugMain = nullptr;
}

size_t PluginBinding::ProcessFrame(const uint8_t* source, size_t sourceSize, uint8_t* dest, size_t destSize,
                                   uint32_t width, uint32_t height)
{
    if (source == nullptr || dest == nullptr) return 0;
    PluginLockGuard guard(m_PluginLock);
    if (!LiveFor(width, height)) return 0;
    const FrameRows rows = FrameRows::Of(width, height);
    if (uint64_t{sourceSize} < rows.BufferBytes() || uint64_t{destSize} < rows.BufferBytes()) return 0;
    const size_t frameBytes = static_cast<size_t>(rows.BufferBytes());
    const uint8_t* filler = dest != source ? source : nullptr;

    const uint64_t workBytes = WorkFrameBytes(rows);
    if (workBytes != 0) {
        if (uint64_t{m_WorkFrame.size()} < workBytes) return 0;
        uint8_t* work = m_WorkFrame.data();
        if (m_dwPluginDepth == FF_DEPTH_32) {
            ExpandTo32(rows, source, work);
            Call(FF_PROCESSFRAME, reinterpret_cast<FFMixed>(work));
            NarrowTo24(rows, work, dest, filler);
        } else {
            PackRows(rows, source, work);
            Call(FF_PROCESSFRAME, reinterpret_cast<FFMixed>(work));
            UnpackRows(rows, work, dest, filler);
        }
        return frameBytes;
    }
    // The plug-in works in `dest` itself, which must leave it the slack.
    if (uint64_t{destSize} - rows.BufferBytes() < kFrameSlackBytes) return 0;
    if (dest != source) std::memcpy(dest, source, frameBytes);
    Call(FF_PROCESSFRAME, reinterpret_cast<FFMixed>(dest));
    return frameBytes;
}

bool PluginBinding::ProcessesInPlace(uint32_t width, uint32_t height, size_t bufferSize) const
{
    PluginLockGuard guard(m_PluginLock);
    if (!LiveFor(width, height)) return false;
    const FrameRows rows = FrameRows::Of(width, height);
    return WorkFrameBytes(rows) == 0 && uint64_t{bufferSize} >= rows.BufferBytes() + kFrameSlackBytes;
}

bool PluginBinding::LiveFor(uint32_t width, uint32_t height) const
{
    return m_pfnPlugMain != nullptr && m_bInstanceLive && width == m_InstanceVideoInfo.frameWidth &&
           height == m_InstanceVideoInfo.frameHeight;
}

void PluginBinding::SetVideoInfo(const VideoInfoStruct& info)
{
    // The plug-in may read m_VideoInfo through the address it was given, but
    // only during a call, and calls hold the lock.
    PluginLockGuard guard(m_PluginLock);
    m_VideoInfo = info;
    if (m_pfnPlugMain == nullptr || !m_bInstantiable) return;
    // Made (or tried) for this geometry already: a failed attempt is not
    // repeated for every enumeration of the output's types.
    if (m_bInstantiated && SameGeometry(m_InstanceVideoInfo, info)) return;
    if (m_bInstanceLive) {
        Call(FF_DEINSTANTIATE, 0);
        m_bInstanceLive = false;
    }
    InstantiateLocked();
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
    if (!Failed(answer)) StoreFloatBits(Low32(answer), value);
    return Low32(answer);
}

uint32_t PluginBinding::GetParameter(uint32_t index, float* value)
{
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr) return 0;
    if (!m_bInstanceLive) return FF_FAIL;
    if (value == nullptr) return kResultPointer;
    const FFMixed answer = Call(FF_GETPARAMETER, index);
    if (!Failed(answer)) StoreFloatBits(Low32(answer), value);
    return Low32(answer);
}

uint32_t PluginBinding::SetParameter(uint32_t index, const float& value)
{
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr) return 0;
    if (!m_bInstanceLive) return FF_FAIL;
    SetParameterStruct change;
    change.index = index;
    std::memcpy(&change.value, &value, sizeof change.value);
    return Low32(Call(FF_SETPARAMETER, reinterpret_cast<FFMixed>(&change)));
}

uint32_t PluginBinding::GetParameterDisplay(uint32_t index, char* text)
{
    if (text == nullptr) return kResultPointer;
    PluginLockGuard guard(m_PluginLock);
    if (m_pfnPlugMain == nullptr || !m_bInstanceLive) return FF_FAIL;
    const FFMixed answer = Call(FF_GETPARAMETERDISPLAY, index);
    const void* source = reinterpret_cast<const void*>(answer);
    if (Failed(answer) || source == nullptr) return FF_FAIL;
    std::memcpy(text, source, 16);
    return FF_SUCCESS;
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

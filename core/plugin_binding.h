/*
 * PluginBinding: the one FreeFrame 1.0 plug-in a filter hosts, and every call
 * that goes into it. It loads the library by path, initialises it,
 * instantiates it for the stored frame geometry, hands it frames, passes the
 * parameter calls through and tears it down again.
 *
 * Safety rules it keeps, whatever its callers do and from whichever thread:
 *  - One plug-in lock serialises loading (with the unload inside it), the frame
 *    call, every call into the plug-in and the geometry accessors, so no call
 *    reaches a library being freed or an instance being deinstantiated. The
 *    lock is innermost: while holding it the binding calls nothing but the
 *    plug-in.
 *  - Instance calls (FF_PROCESSFRAME, FF_SETPARAMETER, FF_GETPARAMETER,
 *    FF_DEINSTANTIATE) are sent only for the live instance, the one a
 *    successful FF_INSTANTIATE of the bound plug-in returned.
 *  - A frame goes to the plug-in only when the live instance was created for
 *    its width and height and the buffer holds width * height 3-byte pixels.
 *  - FF_FAIL and FF_SUCCESS are read from the low 32 bits of an answer;
 *    instance ids and addresses are taken at full width.
 *
 * Results are 32-bit HRESULT bits: the filter returns them from its COM
 * methods unchanged.
 */
#ifndef ORVANE_CORE_PLUGIN_BINDING_H
#define ORVANE_CORE_PLUGIN_BINDING_H

#include <cstddef>
#include <cstdint>

#include "core/freeframe.h"
#include "core/plugin_library.h"
#include "core/plugin_lock.h"

namespace orvane {

constexpr uint32_t kResultUnexpected = 0x8000FFFFu;  // E_UNEXPECTED
constexpr uint32_t kResultPointer = 0x80004003u;     // E_POINTER

class PluginBinding {
public:
    // Unbound, m_dwInstanceId 0, m_VideoInfo all zero. Loads nothing.
    PluginBinding();
    // Tears the plug-in down (UnloadPlugin).
    ~PluginBinding();
    PluginBinding(const PluginBinding&) = delete;
    PluginBinding& operator=(const PluginBinding&) = delete;

    // Tears the bound plug-in down, loads `path`, sends FF_INITIALISE and then
    // FF_INSTANTIATE with m_VideoInfo. Returns kResultUnexpected when the
    // library does not load (a null path included) or exports no plugMain
    // (the library then stays loaded until the next load or unload), the
    // FF_INITIALISE answer when it is not FF_SUCCESS, else the FF_INSTANTIATE
    // answer: the new instance id, or FF_FAIL.
    uint32_t LoadPlugin(const char* path);

    // FF_DEINSTANTIATE for a live instance, FF_DEINITIALISE whenever an entry
    // is bound, then frees the library. m_dwInstanceId keeps its value.
    void UnloadPlugin();

    // The frame call: sends FF_PROCESSFRAME with `frame`, which the plug-in
    // rewrites in place, when a live instance was created for `width` x
    // `height` and `bufferSize` holds that many 3-byte pixels. Otherwise the
    // frame passes untouched. A null frame is never handed over.
    void ProcessFrame(void* frame, size_t bufferSize, uint32_t width, uint32_t height);

    // The geometry the next FF_INSTANTIATE receives. A live instance keeps the
    // geometry it was created with.
    void SetVideoInfo(const VideoInfoStruct& info);
    VideoInfoStruct GetVideoInfo() const;

    // Parameter pass-throughs. Each returns the low 32 bits of the plug-in's
    // answer, or 0 at once, sending and writing nothing, while no entry is
    // bound. Outputs are written only when the answer is not FF_FAIL. A null
    // output pointer gives kResultPointer without a call.
    uint32_t GetNumParameters(uint32_t* count);
    // *name is the caller's buffer of at least 16 bytes; it receives the 16
    // bytes at the address the plug-in answered (not NUL-terminated). A null
    // answer writes nothing. The result is the low 32 bits of that address.
    uint32_t GetParameterName(uint32_t index, char** name);
    uint32_t GetParameterDefault(uint32_t index, float* value);
    // Instance calls: FF_FAIL, sending and writing nothing, while the bound
    // plug-in has no live instance.
    uint32_t GetParameter(uint32_t index, float* value);
    uint32_t SetParameter(uint32_t index, float value);

    // The bound entry, null when none. Valid until the next load or unload.
    FF_Main_FuncPtr GetPlugMainEntry() const;
    // Sends any code with the caller's own param and instance id, and writes
    // the full answer to *result whenever an entry is bound.
    uint32_t CallPlugMain(uint32_t functionCode, FFMixed param, FFInstanceID instanceId, FFMixed* result);

    // Read-only observers.
    bool HasLibrary() const;        // a library is loaded, with or without entry
    bool HasLiveInstance() const;   // a successful FF_INSTANTIATE not yet undone
    FFInstanceID GetInstanceId() const;  // m_dwInstanceId, at full width

private:
    FFMixed Call(uint32_t functionCode, FFMixed param) const;
    void UnloadLocked();

    mutable PluginLock m_PluginLock;
    LibraryHandle m_hPluginModule = nullptr;
    FF_Main_FuncPtr m_pfnPlugMain = nullptr;
    FFInstanceID m_dwInstanceId = 0;
    VideoInfoStruct m_VideoInfo = {0, 0, 0, 0};
    // The instance behind m_dwInstanceId is live, and was created for m_LiveVideoInfo.
    bool m_bInstanceLive = false;
    VideoInfoStruct m_LiveVideoInfo = {0, 0, 0, 0};
};

}  // namespace orvane

#endif

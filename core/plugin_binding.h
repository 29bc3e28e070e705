/*
 * PluginBinding: the one FreeFrame 1.0 plug-in a filter hosts, and every call
 * that goes into it. It loads the library by path, initialises it, asks which
 * frames it takes (24-bit, else 32-bit), instantiates it for the connected
 * frame geometry (anew whenever that geometry changes), hands it frames,
 * passes the parameter calls through and tears it down again.
 *
 * Safety rules it keeps, whatever its callers do and from whichever thread:
 *  - One plug-in lock serialises loading (with the unload inside it),
 *    re-instantiation for a new geometry, the frame call (with the packing or
 *    conversion of its rows), every call into the plug-in and the geometry
 *    accessors, so no call reaches a library being freed or an instance being
 *    deinstantiated. The lock is innermost: while holding it the binding
 *    calls nothing but the plug-in (and copies memory, and sizes its work
 *    buffer when an instance is made).
 *  - Instance calls (FF_PROCESSFRAME, FF_SETPARAMETER, FF_GETPARAMETER,
 *    FF_GETPARAMETERDISPLAY, FF_DEINSTANTIATE) are sent only for the live
 *    instance, the one a successful FF_INSTANTIATE of the bound plug-in
 *    returned.
 *  - A plug-in that answers FF_GETPLUGINCAPS(FF_CAP_24BITVIDEO) with FF_FALSE
 *    is instantiated for 32-bit frames when it answers
 *    FF_GETPLUGINCAPS(FF_CAP_32BITVIDEO) with FF_TRUE, and never otherwise:
 *    it would treat 24-bit frames as larger ones.
 *  - A frame goes to the plug-in only when the live instance was created for
 *    its width and height and the buffers hold its rows (stride * height
 *    bytes), and always as FreeFrame 1.0 defines it: packed rows of width * 3
 *    bytes, or of width 4-byte pixels for a 32-bit plug-in. Padded rows are
 *    packed into, and 32-bit pixels made in, a work buffer sized when the
 *    instance is made, never per frame, and written back after the call.
 *  - Every buffer handed to FF_PROCESSFRAME leaves kFrameSlackBytes readable
 *    and writable bytes after the frame (core/frame_rows.h): the work buffer
 *    is made with them, and a sample buffer the plug-in would work in
 *    directly is used only when its size leaves them.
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
#include <vector>

#include "core/frame_rows.h"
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

    // Tears the bound plug-in down, loads `path`, sends FF_INITIALISE, asks
    // FF_GETPLUGINCAPS(FF_CAP_24BITVIDEO) (and FF_CAP_32BITVIDEO after a
    // "no") and then sends FF_INSTANTIATE with m_VideoInfo (a copy with
    // bitDepth 32-bit for a plug-in that takes only those). Returns
    // kResultUnexpected when the library does not load (a null path included)
    // or exports no plugMain (the library then stays loaded until the next
    // load or unload), the FF_INITIALISE answer when it is not FF_SUCCESS,
    // FF_FAIL without FF_INSTANTIATE when the plug-in takes neither 24- nor
    // 32-bit frames (the entry stays bound, as after a failed FF_INSTANTIATE,
    // so a host can ask it why), else the FF_INSTANTIATE answer: the new
    // instance id, or FF_FAIL.
    uint32_t LoadPlugin(const char* path);

    // FF_DEINSTANTIATE for a live instance, FF_DEINITIALISE whenever an entry
    // is bound, then frees the library. m_dwInstanceId keeps its value.
    void UnloadPlugin();

    // The frame call, for a frame of `width` x `height` pixels whose rows lie
    // in `source` as a sample buffer holds them (each padded to a multiple of
    // 4 bytes). The processed frame goes to `dest`, which is `source` itself
    // for a call in place, or a buffer of the same layout:
    //  - a 24-bit plug-in and rows without filler: the plug-in rewrites
    //    `dest`, into which the frame is first copied unless it is `source`;
    //    `dest` must leave kFrameSlackBytes after the frame;
    //  - padded rows, or a plug-in that takes only 32-bit frames: the frame is
    //    packed (or made 32-bit) into the binding's work buffer, processed
    //    there and written back into `dest`, whose filler bytes then hold
    //    those of `source`.
    // Returns the bytes of `dest` that now hold the processed frame (stride *
    // height), or 0, writing nothing, when the frame did not go to the
    // plug-in: no live instance, another geometry than the instance's, a
    // buffer shorter than stride * height bytes (or than that and the slack,
    // where the plug-in would work in it), or a null buffer.
    size_t ProcessFrame(const uint8_t* source, size_t sourceSize, uint8_t* dest, size_t destSize, uint32_t width,
                        uint32_t height);

    // Whether ProcessFrame would hand the plug-in a buffer of `bufferSize`
    // bytes holding such a frame itself: a live 24-bit instance of that
    // geometry, rows without filler, and room for the slack. The answer holds
    // until the plug-in or the geometry changes; ProcessFrame checks again.
    bool ProcessesInPlace(uint32_t width, uint32_t height, size_t bufferSize) const;

    // The connected frame geometry: the one the next FF_INSTANTIATE receives.
    // When a plug-in is bound that may be instantiated (it initialised and
    // takes 24-bit frames) and its instance was not made for `info` (nor its
    // last attempt, which failed), that instance is ended (FF_DEINSTANTIATE,
    // only if live) and one is made for `info`.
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
    // The value by reference, so its bits reach the plug-in untouched (see
    // plugin_binding.cpp).
    uint32_t SetParameter(uint32_t index, const float& value);
    // FF_GETPARAMETERDISPLAY of the live instance: the 16 bytes at the
    // address the plug-in answered go to `text` (a buffer of at least 16
    // bytes; not NUL-terminated), copied under the lock, before another call
    // may rewrite them. FF_SUCCESS; FF_FAIL, sending or writing nothing,
    // without a live instance (no entry bound included); FF_FAIL, writing
    // nothing, when the plug-in answers FF_FAIL or a null address;
    // kResultPointer for a null buffer, without a call.
    uint32_t GetParameterDisplay(uint32_t index, char* text);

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
    FFMixed InstantiateLocked();
    void UnloadLocked();
    // A live instance, made for frames of width x height.
    bool LiveFor(uint32_t width, uint32_t height) const;
    // The work buffer frames of `rows` need for the bound plug-in, slack
    // included; 0 when the plug-in works in the sample buffers.
    uint64_t WorkFrameBytes(const FrameRows& rows) const;

    mutable PluginLock m_PluginLock;
    LibraryHandle m_hPluginModule = nullptr;
    FF_Main_FuncPtr m_pfnPlugMain = nullptr;
    FFInstanceID m_dwInstanceId = 0;
    VideoInfoStruct m_VideoInfo = {0, 0, 0, 0};
    // The bound plug-in initialised and takes 24- or 32-bit frames: it may be
    // instantiated, for frames of m_dwPluginDepth.
    bool m_bInstantiable = false;
    uint32_t m_dwPluginDepth = FF_DEPTH_24;
    // The geometry of the last FF_INSTANTIATE sent to the bound plug-in, which
    // is the live instance's when m_bInstanceLive.
    bool m_bInstantiated = false;
    VideoInfoStruct m_InstanceVideoInfo = {0, 0, 0, 0};
    // What a plug-in of 32-bit frames was instantiated with; it may read it
    // during any call, as a 24-bit one reads m_VideoInfo.
    VideoInfoStruct m_Rgb32VideoInfo = {0, 0, 0, 0};
    // The instance behind m_dwInstanceId is live.
    bool m_bInstanceLive = false;
    // The live instance's frames, packed or made 32-bit, with the slack after
    // them. Sized when an instance is made and kept for the next, so frames
    // never allocate.
    std::vector<uint8_t> m_WorkFrame;
};

}  // namespace orvane

#endif

/*
 * FreeFrame 1.0 plug-in ABI, as Orvane hosts it.
 *
 * Contract between host and plug-in:
 *  - A plug-in is a dynamic library exporting one entry, plugMain, under that
 *    exact name (no stdcall decoration).
 *  - Every call goes through plugMain(functionCode, param, instanceId).
 *    32-bit Windows: stdcall, three 32-bit values, 32-bit result.
 *    64-bit (Windows and Linux): param, instanceId and the result are
 *    pointer-wide, as 64-bit FreeFrame hosts pass them; functionCode stays
 *    32-bit. A status, count or float answer fills only the low 32 bits, so
 *    a host reads FF_FAIL and FF_SUCCESS from the low 32 bits and takes
 *    addresses and instance ids at full width.
 *    Linux: the C calling convention, with the same widths.
 *  - Frames are handed over in place: the plug-in rewrites the buffer it
 *    gets. A 24-bit frame is frameHeight packed rows of frameWidth 3-byte
 *    pixels (blue, green, red), width * 3 bytes a row with nothing between
 *    rows, as FreeFrame 1.0 defines it; VideoInfoStruct::orientation says
 *    whether the first row is the top (1) or the bottom (2) of the picture.
 *    The buffer has at least 64 spare bytes after the frame, which the
 *    plug-in may read and write (kFrameSlackBytes, core/frame_rows.h).
 *  - A plug-in that answers FF_GETPLUGINCAPS(FF_CAP_24BITVIDEO) with FF_FALSE
 *    and FF_GETPLUGINCAPS(FF_CAP_32BITVIDEO) with FF_TRUE gets 32-bit frames:
 *    the same rows of 4-byte pixels (blue, green, red, alpha), alpha 0xFF on
 *    the way in and ignored on the way out. One that answers FF_FALSE for
 *    24-bit and anything else for 32-bit video is not instantiated by Orvane.
 *  - Plug-ins promise no thread safety: Orvane never makes two calls into one
 *    plug-in at the same time.
 *
 * This header is all a plug-in needs; it includes nothing but <stdint.h>.
 */
#ifndef ORVANE_CORE_FREEFRAME_H
#define ORVANE_CORE_FREEFRAME_H

#include <stdint.h>

#if defined(_WIN32)
#define FF_CALL __stdcall
#else
#define FF_CALL
#endif

#if defined(_WIN32)
#define FF_EXPORT __declspec(dllexport)
#else
#define FF_EXPORT __attribute__((visibility("default")))
#endif

typedef uint32_t FFUInt32;
/* A param or a result: 32 bits on 32-bit platforms, pointer-wide otherwise. */
typedef uintptr_t FFMixed;
/* An instance identifier, as FF_INSTANTIATE returns it. */
typedef uintptr_t FFInstanceID;

typedef FFMixed(FF_CALL* FF_Main_FuncPtr)(FFUInt32 functionCode, FFMixed param,
                                          FFInstanceID instanceId);

/* Function codes. */
enum {
    FF_GETINFO = 0,
    FF_INITIALISE = 1,
    FF_DEINITIALISE = 2,
    FF_PROCESSFRAME = 3,
    FF_GETNUMPARAMETERS = 4,
    FF_GETPARAMETERNAME = 5,
    FF_GETPARAMETERDEFAULT = 6,
    FF_GETPARAMETERDISPLAY = 7,
    FF_SETPARAMETER = 8,
    FF_GETPARAMETER = 9,
    FF_GETPLUGINCAPS = 10,
    FF_INSTANTIATE = 11,
    FF_DEINSTANTIATE = 12,
    FF_GETEXTENDEDINFO = 13,
    FF_PROCESSFRAMECOPY = 14,
    FF_GETPARAMETERTYPE = 15,
    FF_GETINPUTSTATUS = 16
};

/* Answers. FF_FAIL is recognised on the low 32 bits of a result. */
#define FF_SUCCESS 0u
#define FF_FAIL 0xFFFFFFFFu
#define FF_TRUE 1u
#define FF_FALSE 0u
#define FF_SUPPORTED 1u
#define FF_UNSUPPORTED 0u

/* FF_GETPLUGINCAPS arguments. */
enum {
    FF_CAP_16BITVIDEO = 0,
    FF_CAP_24BITVIDEO = 1,
    FF_CAP_32BITVIDEO = 2,
    FF_CAP_PROCESSFRAMECOPY = 3,
    FF_CAP_MINIMUMINPUTFRAMES = 10,
    FF_CAP_MAXIMUMINPUTFRAMES = 11,
    FF_CAP_COPYORINPLACE = 15
};

/* PluginInfoStruct::PluginType */
enum { FF_EFFECT = 0, FF_SOURCE = 1 };

/* FF_GETPARAMETERTYPE answers. */
enum {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_RED = 2,
    FF_TYPE_GREEN = 3,
    FF_TYPE_BLUE = 4,
    FF_TYPE_XPOS = 5,
    FF_TYPE_YPOS = 6,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_TEXT = 100
};

/* VideoInfoStruct values. */
enum { FF_DEPTH_16 = 0, FF_DEPTH_24 = 1, FF_DEPTH_32 = 2 };
enum { FF_ORIENTATION_TL = 1, FF_ORIENTATION_BL = 2 };

/* Frame geometry handed to FF_INSTANTIATE. */
typedef struct VideoInfoStruct {
    FFUInt32 frameWidth;
    FFUInt32 frameHeight;
    FFUInt32 bitDepth;
    FFUInt32 orientation;
} VideoInfoStruct;

/* One parameter change, handed to FF_SETPARAMETER by address. */
typedef struct SetParameterStruct {
    FFUInt32 index;
    float value;
} SetParameterStruct;

/* FF_GETINFO answer. Names are 16 bytes, not NUL-terminated. */
typedef struct PluginInfoStruct {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    uint8_t PluginUniqueID[4];
    uint8_t PluginName[16];
    FFUInt32 PluginType;
} PluginInfoStruct;

/* FF_GETEXTENDEDINFO answer. */
typedef struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
} PluginExtendedInfoStruct;

/* FF_PROCESSFRAMECOPY argument. */
typedef struct ProcessFrameCopyStruct {
    FFUInt32 numInputFrames;
    void** ppInputFrames;
    void* pOutputFrame;
} ProcessFrameCopyStruct;

#ifdef __cplusplus
static_assert(sizeof(VideoInfoStruct) == 16, "VideoInfoStruct is 16 bytes");
static_assert(sizeof(SetParameterStruct) == 8, "SetParameterStruct is 8 bytes");
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfoStruct is 32 bytes");
static_assert(sizeof(FFMixed) == sizeof(void*), "FFMixed carries an address");
#endif

#endif /* ORVANE_CORE_FREEFRAME_H */

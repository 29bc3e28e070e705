/*
 * null_plugin: a FreeFrame 1.0 effect that leaves every frame as it is. The
 * benchmarks run it to measure what a frame costs around the plug-in: the
 * host's graph, the copies and the file I/O, with no pixel work at all.
 * Plain C, so loading it costs no C++ runtime. 24-bit video; no parameters;
 * one instance id for every instance, since there is no state to keep.
 */
#include "core/freeframe.h"

static PluginInfoStruct g_info = {1, 0, {'O', 'N', 'U', 'L'},
                                  {'N', 'u', 'l', 'l', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
                                  FF_EFFECT};

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    (void)instanceId;
    switch (functionCode) {
    case FF_GETINFO:
        return (FFMixed)&g_info;
    case FF_INITIALISE:
    case FF_DEINITIALISE:
    case FF_DEINSTANTIATE:
    case FF_PROCESSFRAME:
        return FF_SUCCESS;
    case FF_GETPLUGINCAPS:
        return param == FF_CAP_24BITVIDEO ? FF_SUPPORTED : FF_UNSUPPORTED;
    case FF_GETNUMPARAMETERS:
        return 0;
    case FF_INSTANTIATE:
        return 1;
    default:
        return FF_FAIL;
    }
}

/*
 * dependent_plugin: a FreeFrame 1.0 plug-in that imports from a library of
 * its own (dependent_helper), built into a folder of their own, apart from the
 * programs. It initialises, takes 24-bit video and hands out the instance id
 * the helper gives (0x2468), so a host sees from a load's result that the
 * helper was found; frames pass through as they are.
 */
#include <cstdint>

#include "core/freeframe.h"

extern "C" uint32_t DependentHelperInstanceId();

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID)
{
    switch (functionCode) {
    case FF_INITIALISE:
    case FF_DEINITIALISE:
    case FF_DEINSTANTIATE:
    case FF_PROCESSFRAME:
        return FF_SUCCESS;
    case FF_GETPLUGINCAPS:
        return param == FF_CAP_24BITVIDEO ? FF_TRUE : FF_FALSE;
    case FF_GETNUMPARAMETERS:
        return 0;
    case FF_INSTANTIATE:
        return param != 0 ? FFMixed{DependentHelperInstanceId()} : FFMixed{FF_FAIL};
    default:
        return FF_FAIL;
    }
}

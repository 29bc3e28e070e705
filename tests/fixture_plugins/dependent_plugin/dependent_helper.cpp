/*
 * dependent_helper: a library a plug-in brings along and keeps beside itself.
 * dependent_plugin imports its one function, so the plug-in loads only where
 * the loader finds this library too.
 */
#include <cstdint>

#include "core/freeframe.h"

extern "C" FF_EXPORT uint32_t DependentHelperInstanceId()
{
    return 0x2468u;
}

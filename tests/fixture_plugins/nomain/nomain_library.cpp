/*
 * nomain_library: a loadable library with an export, but not plugMain. A host
 * must refuse it as a plug-in and still keep it loaded as it says.
 */
#include "core/freeframe.h"

extern "C" FF_EXPORT FFUInt32 FF_CALL notPlugMain(FFUInt32 functionCode)
{
    return functionCode;
}

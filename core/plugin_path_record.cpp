// PluginPath records: see plugin_path_record.h.
#include "core/plugin_path_record.h"

#include <cstring>

namespace orvane {

void StorePluginPath(const char (&record)[kPluginPathSize], char (&stored)[kPluginPathSize])
{
    std::memcpy(stored, record, kPluginPathSize);
    stored[kPluginPathSize - 1] = '\0';
}

}  // namespace orvane

// The remembered plug-in path in the user's profile.
#include "filter/profile_setting.h"

#include <cstring>

namespace {
const char kSection[] = "Orvane";
const char kKey[] = "param1";
}  // namespace

void ReadRememberedPluginPath(PluginPath* path)
{
    std::memset(path->szPath, 0, sizeof path->szPath);
    // GetProfileStringA cuts a longer value to fit the record, with its NUL.
    GetProfileStringA(kSection, kKey, "", path->szPath, sizeof path->szPath);
}

void WriteRememberedPluginPath(const PluginPath& path)
{
    WriteProfileStringA(kSection, kKey, path.szPath);
}

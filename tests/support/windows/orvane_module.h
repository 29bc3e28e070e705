/*
 * Orvane.ax as its tests meet it: the built module beside the test program,
 * loaded with LoadLibraryA (OrvaneModule), and the profile value every filter
 * object reads when created and writes when destroyed, kept as it was around
 * a test (SavedPluginPathSetting). Tests that create filters touch that value
 * and so are SERIAL.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_ORVANE_MODULE_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_ORVANE_MODULE_H

#include <windows.h>

#include <string>

#include "com_server_module.h"
#include "test_paths.h"

namespace orvane_test {

// bin/Orvane.ax of this build tree.
inline std::string OrvaneModulePath()
{
    return BinDir() + "Orvane.ax";
}

class OrvaneModule : public ComServerModule {
public:
    OrvaneModule() : ComServerModule(OrvaneModulePath()) {}
};

// The filter's remembered path (win.ini, section "Orvane", key "param1"):
// set to `value` for the scope (null removes the key), restored afterwards.
class SavedPluginPathSetting {
public:
    explicit SavedPluginPathSetting(const char* value = nullptr)
    {
        char before[512];
        const char* const kMissing = "\x01missing";
        GetProfileStringA("Orvane", "param1", kMissing, before, sizeof before);
        m_existed = std::string(before) != kMissing;
        m_before = before;
        WriteProfileStringA("Orvane", "param1", value);
    }
    ~SavedPluginPathSetting() { WriteProfileStringA("Orvane", "param1", m_existed ? m_before.c_str() : nullptr); }
    SavedPluginPathSetting(const SavedPluginPathSetting&) = delete;
    SavedPluginPathSetting& operator=(const SavedPluginPathSetting&) = delete;

private:
    bool m_existed;
    std::string m_before;
};

}  // namespace orvane_test

#endif

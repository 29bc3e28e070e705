/*
 * One effect module loaded by path, as a host loads it (dlopen natively,
 * LoadLibraryA on Windows), with plugMain called through the exported name.
 */
#ifndef ORVANE_TESTS_EFFECTS_PLUGIN_MODULE_H
#define ORVANE_TESTS_EFFECTS_PLUGIN_MODULE_H

#include <cstdint>
#include <string>

#include "core/freeframe.h"

namespace orvane_test {

class PluginModule {
public:
    // Loads <bin>/<name>.so or <bin>/<name>.dll.
    explicit PluginModule(const std::string& name);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // False when the library did not load or exports no plugMain.
    bool Ready() const { return m_plugMain != nullptr; }
    const std::string& Path() const { return m_path; }

    FFMixed Call(FFUInt32 functionCode, FFMixed param = 0, FFInstanceID instanceId = 0) const;
    // A status, count or float answer: the low 32 bits.
    uint32_t Call32(FFUInt32 functionCode, FFMixed param = 0, FFInstanceID instanceId = 0) const;
    // The low 32 bits as the float they carry.
    float CallFloat(FFUInt32 functionCode, FFMixed param = 0, FFInstanceID instanceId = 0) const;

private:
    std::string m_path;
    void* m_library = nullptr;
    FF_Main_FuncPtr m_plugMain = nullptr;
};

// The address of a host record as plugMain's param.
template <class Record>
FFMixed AddressOf(Record& record)
{
    return reinterpret_cast<FFMixed>(&record);
}

// A 16-byte FreeFrame name or display text up to its first NUL, and whether
// everything after the text is NUL or space padding.
struct Text16 {
    std::string text;
    bool padded;
};
Text16 ReadText16(const void* bytes);

}  // namespace orvane_test

#endif

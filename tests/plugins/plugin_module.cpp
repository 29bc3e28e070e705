// Loading an effect module by path and calling its plugMain.
#include "plugin_module.h"

#include <cstring>

#include "test_paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace orvane_test {

PluginModule::PluginModule(const std::string& name) : m_path(ModulePath(name))
{
#ifdef _WIN32
    HMODULE module = LoadLibraryA(m_path.c_str());
    m_library = module;
    if (module != nullptr)
        m_plugMain = reinterpret_cast<FF_Main_FuncPtr>(reinterpret_cast<void*>(GetProcAddress(module, "plugMain")));
#else
    // RTLD_NOW resolves the module's function references at once, so a missing one fails here and
    // not in a later call. RTLD_LOCAL keeps one module's plugMain out of the symbol lookup of
    // libraries loaded after it.
    m_library = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library != nullptr) m_plugMain = reinterpret_cast<FF_Main_FuncPtr>(dlsym(m_library, "plugMain"));
#endif
}

PluginModule::~PluginModule()
{
    if (m_library == nullptr) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(m_library));
#else
    dlclose(m_library);
#endif
}

// Calls through the pointer unchecked, so Ready() must be true before this or either of the other
// two calls, which both go through here.
FFMixed PluginModule::Call(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId) const
{
    return m_plugMain(functionCode, param, instanceId);
}

uint32_t PluginModule::Call32(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId) const
{
    return static_cast<uint32_t>(Call(functionCode, param, instanceId));
}

float PluginModule::CallFloat(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId) const
{
    const uint32_t bits = Call32(functionCode, param, instanceId);
    float value;
    // The bits are copied, not converted: 0x3F000000 comes back as 0.5f, where a cast would give
    // about 1.06e9.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Text16 ReadText16(const void* bytes)
{
    const char* chars = static_cast<const char*>(bytes);
    // A name that fills all 16 bytes has no NUL, so the search for one stops at 16.
    Text16 result{std::string(chars, strnlen(chars, 16)), true};
    for (std::size_t i = result.text.size(); i < 16; ++i)
        if (chars[i] != '\0' && chars[i] != ' ') result.padded = false;
    // Space padding is padding too: the name ends before it.
    while (!result.text.empty() && result.text.back() == ' ') result.text.pop_back();
    return result;
}

}  // namespace orvane_test

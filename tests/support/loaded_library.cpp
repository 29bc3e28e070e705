/*
 * IsLibraryLoaded: GetModuleHandleA on Windows, dlopen with RTLD_NOLOAD elsewhere.
 */
#include "loaded_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace orvane_test {

bool IsLibraryLoaded(const std::string& path)
{
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    // RTLD_NOLOAD loads nothing but does take a reference; give it back.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
#endif
}

}  // namespace orvane_test

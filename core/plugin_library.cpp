/*
 * Plug-in library loading on the two platforms the core builds for.
 */
#include "core/plugin_library.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace orvane {

LibraryHandle OpenLibrary(const char* path)
{
    // dlopen(NULL) and dlopen("") hand back the program itself, where
    // LoadLibraryA fails. Neither is a plug-in.
    if (path == nullptr || path[0] == '\0') return nullptr;
#if defined(_WIN32)
    return LoadLibraryA(path);
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

void* FindLibraryEntry(LibraryHandle library, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(library, name));
#else
    return dlsym(library, name);
#endif
}

void CloseLibrary(LibraryHandle library)
{
#if defined(_WIN32)
    FreeLibrary(library);
#else
    dlclose(library);
#endif
}

}  // namespace orvane

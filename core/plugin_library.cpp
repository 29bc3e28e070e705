/*
 * Plug-in library loading on the two platforms the core builds for.
 */
#include "core/plugin_library.h"

#if defined(_WIN32)
#include <algorithm>
#include <string>
#else
#include <dlfcn.h>
#endif

namespace orvane {

namespace {

bool IsSlash(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

bool IsAbsoluteWindowsPath(const char* path)
{
    if (path == nullptr) return false;
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
    if (drive) return IsSlash(path[2]);
    return IsSlash(path[0]) && IsSlash(path[1]);
}

LibraryHandle OpenLibrary(const char* path)
{
    // dlopen(NULL) and dlopen("") hand back the program itself, where
    // LoadLibraryA fails. Neither is a plug-in.
    if (path == nullptr || path[0] == '\0') return nullptr;
#if defined(_WIN32)
    // The altered search order is defined for absolute paths only, and the
    // loader takes the plug-in's folder from a path with backslashes only: a
    // path written with forward slashes still loads, but its own libraries
    // are not found beside it (ERROR_MOD_NOT_FOUND).
    if (IsAbsoluteWindowsPath(path)) {
        std::string backslashed(path);
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        return LoadLibraryExA(backslashed.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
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

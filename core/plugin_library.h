/*
 * The platform seam for plug-in libraries: load a dynamic library by path,
 * find an exported entry by name, unload it. LoadLibraryA / GetProcAddress /
 * FreeLibrary on Windows, dlopen / dlsym / dlclose elsewhere. Nothing else in
 * the core touches the platform loader.
 */
#ifndef ORVANE_CORE_PLUGIN_LIBRARY_H
#define ORVANE_CORE_PLUGIN_LIBRARY_H

#if defined(_WIN32)
#include <windows.h>
#endif

namespace orvane {

#if defined(_WIN32)
using LibraryHandle = HMODULE;
#else
using LibraryHandle = void*;
#endif

// The library at `path`, handed to the loader unchanged (its search rules
// apply to a bare name), or null when it does not load. A null or empty path
// is a library that does not load.
LibraryHandle OpenLibrary(const char* path);

// The address of the export `name`, or null when the library has none.
void* FindLibraryEntry(LibraryHandle library, const char* name);

// Drops one reference to the library; the loader frees it with the last one.
void CloseLibrary(LibraryHandle library);

}  // namespace orvane

#endif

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

// The library at `path`, or null when it does not load. A null or empty path
// is a library that does not load. The path reaches the loader unchanged, so
// its search rules apply to a bare name or a relative path. On Windows an
// absolute path is loaded with LOAD_WITH_ALTERED_SEARCH_PATH (its forward
// slashes written as backslashes, which that search needs): the libraries it
// imports are then looked for first in its own folder, where a plug-in keeps
// the ones it brings, instead of the host program's folder.
LibraryHandle OpenLibrary(const char* path);

// True for a path that names its drive and folder (C:\dir\x.dll, C:/dir/x.dll)
// or its server (\\server\share\x.dll). Paths such as C:x.dll or \dir\x.dll
// depend on a current directory and are not absolute.
bool IsAbsoluteWindowsPath(const char* path);

// The address of the export `name`, or null when the library has none.
void* FindLibraryEntry(LibraryHandle library, const char* name);

// Drops one reference to the library; the loader frees it with the last one.
void CloseLibrary(LibraryHandle library);

}  // namespace orvane

#endif

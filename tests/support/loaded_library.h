/*
 * Asks the platform loader whether a library is loaded in this process, so a
 * test sees a host load and free a plug-in without the plug-in's help.
 */
#ifndef ORVANE_TESTS_SUPPORT_LOADED_LIBRARY_H
#define ORVANE_TESTS_SUPPORT_LOADED_LIBRARY_H

#include <string>

namespace orvane_test {

// True while the library at `path` (a full path) is loaded in this process.
bool IsLibraryLoaded(const std::string& path);

}  // namespace orvane_test

#endif

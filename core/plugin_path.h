/*
 * PluginPath records: the fixed 256 bytes of 8-bit text in which a plug-in
 * path travels (include/orvane.h), NUL-terminated within them. What the filter
 * does with the record SetPluginPath receives lives here, so it runs natively
 * and under the fuzzer exactly as it runs in the filter.
 */
#ifndef ORVANE_CORE_PLUGIN_PATH_H
#define ORVANE_CORE_PLUGIN_PATH_H

#include <cstddef>

namespace orvane {

// The bytes of a PluginPath record; at most 255 characters of text.
constexpr size_t kPluginPathSize = 256;

// Stores a record as SetPluginPath received it: its first 255 bytes as they
// came, the bytes after the terminator included, and a NUL as the last, so a
// record without a terminator is cut to its first 255 characters. Whatever
// reads the stored path (the load, GetPluginPath's callers, the profile) finds
// a terminator within it.
void StorePluginPath(const char (&record)[kPluginPathSize], char (&stored)[kPluginPathSize]);

}  // namespace orvane

#endif

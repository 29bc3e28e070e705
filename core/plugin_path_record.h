/*
 * PluginPath records: the fixed 256 bytes of 8-bit text in which a plug-in
 * path travels (include/orvane.h), NUL-terminated within them. What the filter
 * does with the record SetPluginPath receives lives here, so it runs natively
 * and under the fuzzer exactly as it runs in the filter.
 */
#ifndef ORVANE_CORE_PLUGIN_PATH_RECORD_H
#define ORVANE_CORE_PLUGIN_PATH_RECORD_H

#include <cstddef>

namespace orvane {

// The bytes of a PluginPath record; at most 255 characters of text.
constexpr size_t kPluginPathSize = 256;

// Stores a record as SetPluginPath received it, its text ended within the 256
// bytes as PluginPath's rule (include/orvane.h) has it: the first 255 bytes as
// they came, the bytes after the terminator included, then a NUL.
void StorePluginPath(const char (&record)[kPluginPathSize], char (&stored)[kPluginPathSize]);

}  // namespace orvane

#endif

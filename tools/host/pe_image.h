/*
 * A loaded module's own tables, read and changed in memory: the slots its
 * imports were bound to (its import address tables), the modules it imports
 * from, and the address an export of it names. For plugin_watch.h, which
 * routes a plug-in's calls through the tool; nothing here knows of plug-ins.
 *
 * The tables are the loader's: a slot holds the address the module calls
 * through, resolved already (forwarders followed), so it compares equal to
 * what GetProcAddress answers for the same function.
 */
#ifndef ORVANE_TOOLS_HOST_PE_IMAGE_H
#define ORVANE_TOOLS_HOST_PE_IMAGE_H

#include <windows.h>

#include <vector>

namespace pe_image {

// Every slot of the module's import address tables.
std::vector<void**> ImportSlots(HMODULE module);

// The modules it imports from by name, as they are loaded now (a name that
// is not loaded, a delay-loaded one, is left out).
std::vector<HMODULE> ImportedModules(HMODULE module);

// Writes `value` into a slot of a loaded image, whatever the slot's page
// protection; false when the protection cannot be changed.
bool WriteSlot(void** slot, void* value);

// From now on GetProcAddress(module, name) answers `target`. An export
// names its address as a 32-bit offset from the module's base: in 32 bits
// that reaches any address, in 64 bits a jump placed within 2 GiB above the
// module leads there. False when the module has no such export or no room
// for the jump is found.
bool RouteExport(HMODULE module, const char* name, void* target);

}  // namespace pe_image

#endif

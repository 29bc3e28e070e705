/*
 * A 256-entry byte table looked up with byte shuffles, for tables that
 * change at most once within each run of sixteen inputs (posterize up to
 * 16 levels, any table of thresholds): input v lies in block v >> 4, whose
 * sixteen entries are `below` up to its step and `above` from it on, so
 *
 *   out = v < step[v >> 4] ? below[v >> 4] : above[v >> 4]
 *
 * is three 16-entry lookups by the block, one compare and one blend per
 * register, whatever the table's values are. A block without a change has
 * its step at its first input.
 */
#ifndef ORVANE_PLUGINS_COMMON_TONE_BLOCKS_H
#define ORVANE_PLUGINS_COMMON_TONE_BLOCKS_H

#include <cstdint>

namespace orvane_ff {

struct ToneBlocks {
    bool fits = false;  // the table has at most one change in every block
    uint8_t step[16] = {};   // first input of block h that reads `above`
    uint8_t below[16] = {};
    uint8_t above[16] = {};
};

// The blocks of `table`, with `fits` false when a block changes twice.
ToneBlocks FitToneBlocks(const uint8_t (&table)[256]);

}  // namespace orvane_ff

#endif

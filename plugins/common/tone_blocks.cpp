// Splitting a tone table into blocks of sixteen inputs with one step each.
#include "tone_blocks.h"

namespace orvane_ff {

ToneBlocks FitToneBlocks(const uint8_t (&table)[256])
{
    ToneBlocks blocks;
    for (int h = 0; h < 16; ++h) {
        const uint8_t* entries = table + 16 * h;
        int change = 0;  // the one input of the block whose entry differs from the one before
        for (int l = 1; l < 16; ++l) {
            if (entries[l] == entries[l - 1]) continue;
            if (change != 0) return ToneBlocks{};
            change = l;
        }
        blocks.step[h] = static_cast<uint8_t>(16 * h + change);
        blocks.below[h] = entries[0];
        blocks.above[h] = entries[15];
    }
    blocks.fits = true;
    return blocks;
}

}  // namespace orvane_ff

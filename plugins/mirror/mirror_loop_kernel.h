/*
 * Mirror's vector loop for one instruction set, the template behind
 * mirror_loop_ssse3.cpp and mirror_loop_avx2.cpp; include it only there
 * (see vector_ops.h).
 */
#ifndef ORVANE_PLUGINS_MIRROR_MIRROR_LOOP_KERNEL_H
#define ORVANE_PLUGINS_MIRROR_MIRROR_LOOP_KERNEL_H

#include "mirror_loop.h"
#include "vector_ops.h"

namespace orvane_ff {
namespace {

// A register takes kLanes * 5 pixels, reading one byte past them (the next
// source pixel's first), and writes them reversed with one byte more (the
// first byte of the target pixel after them). So registers start at source
// pixel 1 or later and end before the last source pixel, and run from the
// end of the source to its start: each register's extra target byte then
// belongs to a pixel written later, by the next register or the plain loop.
template <class Ops>
ORVANE_FF_INLINE void RunReverseLoop(const uint8_t* from, uint8_t* to, std::size_t count)
{
    static constexpr uint8_t kReverseLane[16] = {12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, 15};
    const typename Ops::V reverse = Ops::Lanes(kReverseLane);
    constexpr std::size_t step = Ops::kLanes * 5;
    const std::size_t registers = (count - 2) / step;
    const std::size_t first = count - 1 - registers * step;  // 1 .. step
    for (std::size_t r = registers; r-- > 0;) {
        const std::size_t i = first + r * step;
        Ops::StorePixelLanes(to + 3 * (count - i - step), Ops::Shuffle(Ops::LoadPixelLanesReversed(from + 3 * i), reverse));
    }
    ReversePixelsPlain(from, to + 3 * (count - first), first);
    ReversePixelsPlain(from + 3 * (count - 1), to, 1);
}

}  // namespace
}  // namespace orvane_ff

#endif

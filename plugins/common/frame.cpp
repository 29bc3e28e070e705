// Validates the geometry a host hands to FF_INSTANTIATE.
#include "frame.h"

#include <limits>

namespace orvane_ff {

bool FrameGeometry::FromVideoInfo(const VideoInfoStruct& info, FrameGeometry& geometry)
{
    if (info.bitDepth != FF_DEPTH_24) return false;
    if (info.orientation != FF_ORIENTATION_TL && info.orientation != FF_ORIENTATION_BL) return false;

    // 64-bit arithmetic, so a huge width cannot wrap the frame size on a 32-bit host.
    const uint64_t rowBytes = 3ull * info.frameWidth;
    const uint64_t stride = rowBytes;
    if (stride * info.frameHeight > std::numeric_limits<std::size_t>::max()) return false;

    geometry.width = info.frameWidth;
    geometry.height = info.frameHeight;
    geometry.rowBytes = static_cast<std::size_t>(rowBytes);
    geometry.stride = static_cast<std::size_t>(stride);
    geometry.topDown = info.orientation == FF_ORIENTATION_TL;
    return true;
}

}  // namespace orvane_ff

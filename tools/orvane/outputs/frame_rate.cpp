/*
 * A stream's frame rate, see frame_rate.h.
 */
#include "tools/orvane/outputs/frame_rate.h"

#include <initializer_list>
#include <numeric>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100 ns units

int64_t RoundedQuotient(int64_t a, int64_t b) { return (a + b / 2) / b; }

}  // namespace

std::wstring FrameRateText(const FrameRate& rate)
{
    return std::to_wstring(rate.rate) + (rate.scale == 1 ? L"" : L"/" + std::to_wstring(rate.scale));
}

FrameRate FrameRateFromDuration(int64_t avg_time_per_frame)
{
    FrameRate result;
    if (avg_time_per_frame <= 0) return result;
    for (int64_t scale : {1, 1001}) {
        int64_t rate = RoundedQuotient(kUnitsPerSecond * scale, avg_time_per_frame);
        // Sources round or truncate the duration: either way it is within one unit.
        int64_t error = RoundedQuotient(kUnitsPerSecond * scale, rate > 0 ? rate : 1) - avg_time_per_frame;
        if (rate > 0 && rate <= 0xFFFFFFFF && error >= -1 && error <= 1) {
            result.rate = static_cast<uint32_t>(rate);
            result.scale = static_cast<uint32_t>(scale);
            return result;
        }
    }
    int64_t divisor = std::gcd(kUnitsPerSecond, avg_time_per_frame);
    int64_t scale = avg_time_per_frame / divisor;
    if (scale > 0xFFFFFFFF) return result;  // too long a frame for the AVI header: keep the default
    result.rate = static_cast<uint32_t>(kUnitsPerSecond / divisor);
    result.scale = static_cast<uint32_t>(scale);
    return result;
}

/*
 * The frame rate of a stream, which every output states: from the frame
 * duration DirectShow gives, and as ffmpeg and people read it.
 */
#ifndef ORVANE_TOOLS_ORVANE_OUTPUTS_FRAME_RATE_H
#define ORVANE_TOOLS_ORVANE_OUTPUTS_FRAME_RATE_H

#include <cstdint>
#include <string>

// The frame rate of a stream (rate / scale frames per second) for a
// DirectShow frame duration (AvgTimePerFrame, 100 ns units), which is
// rounded: 25 fps comes as 400000, NTSC's 30000/1001 as 333667.
struct FrameRate {
    uint32_t rate = 25;
    uint32_t scale = 1;
};

// Whole rates (n/1) and NTSC rates (n*1000/1001) come back exactly when the
// duration is theirs rounded or truncated to 100 ns; any other duration d as 10^7/d reduced.
// A duration of 0 or less (unknown) gives 25 fps.
FrameRate FrameRateFromDuration(int64_t avg_time_per_frame);

// A rate as ffmpeg takes it and people read it: "25" or "30000/1001".
std::wstring FrameRateText(const FrameRate& rate);

#endif

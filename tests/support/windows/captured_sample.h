/*
 * CapturedSample: everything one IMediaSample told whoever received it, read
 * through its own methods at once, so it can be checked after the sample has
 * gone back to its allocator. The Sample Grabber's callback (graph_capture.h)
 * and the kit's capture renderer (kit_capture_renderer.h) both record it.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_CAPTURED_SAMPLE_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_CAPTURED_SAMPLE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/media_type.h"

namespace orvane_test {

struct CapturedSample {
    std::vector<uint8_t> bytes;      // GetActualDataLength bytes from GetPointer (at most GetSize)
    long actual_length = 0;          // GetActualDataLength
    long size = 0;                   // GetSize: the buffer's capacity
    HRESULT time_result = E_FAIL;    // GetTime: S_OK, VFW_S_NO_STOP_TIME, VFW_E_SAMPLE_TIME_NOT_SET
    REFERENCE_TIME start = 0;        // as GetTime left them (0 unless it wrote them)
    REFERENCE_TIME stop = 0;
    HRESULT media_time_result = E_FAIL;  // GetMediaTime: S_OK or VFW_E_MEDIA_TIME_NOT_SET
    LONGLONG media_start = 0;
    LONGLONG media_stop = 0;
    HRESULT sync_point = E_FAIL;     // IsSyncPoint: S_OK or S_FALSE
    HRESULT preroll = E_FAIL;        // IsPreroll
    HRESULT discontinuity = E_FAIL;  // IsDiscontinuity
    std::optional<CMediaType> media_type;  // GetMediaType, when the sample carries a type change
};

CapturedSample CaptureSample(IMediaSample* sample);

}  // namespace orvane_test

#endif

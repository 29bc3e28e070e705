// CapturedSample: a sample's bytes and properties, read once.
#include "captured_sample.h"

#include <algorithm>

namespace orvane_test {

CapturedSample CaptureSample(IMediaSample* sample)
{
    CapturedSample captured;
    captured.actual_length = sample->GetActualDataLength();
    captured.size = sample->GetSize();
    // Never more than the buffer holds, whatever length the sample claims.
    const long readable = std::min(captured.actual_length, captured.size);
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)) && data && readable > 0) captured.bytes.assign(data, data + readable);
    captured.time_result = sample->GetTime(&captured.start, &captured.stop);
    captured.media_time_result = sample->GetMediaTime(&captured.media_start, &captured.media_stop);
    captured.sync_point = sample->IsSyncPoint();
    captured.preroll = sample->IsPreroll();
    captured.discontinuity = sample->IsDiscontinuity();
    AM_MEDIA_TYPE* type = nullptr;
    if (sample->GetMediaType(&type) == S_OK && type) captured.media_type.emplace(*type);
    DeleteMediaType(type);
    return captured;
}

}  // namespace orvane_test

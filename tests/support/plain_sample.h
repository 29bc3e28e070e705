/*
 * PlainSample: the IMediaSample methods the frame path calls, over a plain
 * buffer, with no logging, for code that needs a quiet sample in numbers
 * (a fuzz target, a benchmark). Lengths and sizes are what the user sets;
 * times answer timeAnswer; no media time, sync point, no preroll, no
 * discontinuity, no type change.
 */
#ifndef ORVANE_TESTS_SUPPORT_PLAIN_SAMPLE_H
#define ORVANE_TESTS_SUPPORT_PLAIN_SAMPLE_H

#include <vector>

#include "core/media_records.h"

namespace orvane_test {

struct PlainSample {
    std::vector<BYTE> memory;
    LONG size = 0;
    LONG length = 0;
    HRESULT timeAnswer = VFW_E_SAMPLE_TIME_NOT_SET;
    REFERENCE_TIME start = 0, stop = 0;

    HRESULT GetPointer(BYTE** buffer)
    {
        *buffer = memory.data();
        return S_OK;
    }
    LONG GetSize() { return size; }
    LONG GetActualDataLength() { return length; }
    HRESULT SetActualDataLength(LONG value)
    {
        length = value;
        return S_OK;
    }
    HRESULT GetTime(REFERENCE_TIME* from, REFERENCE_TIME* to)
    {
        *from = start;
        *to = stop;
        return timeAnswer;
    }
    HRESULT SetTime(REFERENCE_TIME* from, REFERENCE_TIME* to)
    {
        start = *from;
        stop = *to;
        return S_OK;
    }
    HRESULT GetMediaTime(LONGLONG*, LONGLONG*) { return VFW_E_MEDIA_TIME_NOT_SET; }
    HRESULT SetMediaTime(LONGLONG*, LONGLONG*) { return S_OK; }
    HRESULT IsSyncPoint() { return S_OK; }
    HRESULT SetSyncPoint(BOOL) { return S_OK; }
    HRESULT IsPreroll() { return S_FALSE; }
    HRESULT SetPreroll(BOOL) { return S_OK; }
    HRESULT IsDiscontinuity() { return S_FALSE; }
    HRESULT SetDiscontinuity(BOOL) { return S_OK; }
    HRESULT GetMediaType(AM_MEDIA_TYPE** type)
    {
        *type = nullptr;
        return S_FALSE;
    }
    HRESULT SetMediaType(AM_MEDIA_TYPE*) { return S_OK; }
};

}  // namespace orvane_test

#endif

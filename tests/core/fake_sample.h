/*
 * FakeSample: a sample with IMediaSample's methods that answers as a test
 * sets it and writes every call, with its arguments, into a shared log. It
 * produces what a real sample cannot: failing flag queries, failing or null
 * buffers, negative lengths and sizes.
 *
 * Its buffer has guard bytes beyond the size it reports, so a copy that
 * writes past GetSize() shows.
 */
#ifndef ORVANE_TESTS_NATIVE_MEDIA_FAKE_SAMPLE_H
#define ORVANE_TESTS_NATIVE_MEDIA_FAKE_SAMPLE_H

#include <initializer_list>
#include <string>
#include <vector>

#include "core/media_records.h"

namespace orvane_test {

class CallLog {
public:
    void Add(const std::string& call) { m_calls.push_back(call); }
    // The calls, space-separated; with prefixes, only the calls that start with one of them.
    std::string Joined(std::initializer_list<const char*> prefixes = {}) const
    {
        std::string text;
        for (const std::string& call : m_calls) {
            bool wanted = prefixes.size() == 0;
            for (const char* prefix : prefixes) wanted = wanted || call.rfind(prefix, 0) == 0;
            if (!wanted) continue;
            if (!text.empty()) text += ' ';
            text += call;
        }
        return text;
    }
    // Names a media type pointer in the log: the one a test handed out is "type".
    std::string Label(const AM_MEDIA_TYPE* type) const
    {
        return !type ? "null" : type == handedType ? "type" : "unknown";
    }

    const AM_MEDIA_TYPE* handedType = nullptr;

private:
    std::vector<std::string> m_calls;
};

class FakeSample {
public:
    static constexpr size_t kGuardBytes = 16;
    static constexpr BYTE kGuard = 0xEE;

    FakeSample(const char* name, CallLog* log, LONG size)
        : size(size), memory(static_cast<size_t>(size > 0 ? size : 0) + kGuardBytes, kGuard), m_name(name),
          m_log(log)
    {
    }

    // Answers, as a case sets them.
    LONG size;
    LONG actualLength = 0;
    std::vector<BYTE> memory;
    HRESULT pointerAnswer = S_OK;
    bool nullBuffer = false;
    HRESULT timeAnswer = S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT mediaTimeAnswer = S_OK;
    LONGLONG mediaStart = 0, mediaStop = 0;
    HRESULT syncPointAnswer = S_OK;
    HRESULT prerollAnswer = S_FALSE;
    HRESULT discontinuityAnswer = S_FALSE;
    HRESULT typeAnswer = S_FALSE;
    AM_MEDIA_TYPE* typeToHand = nullptr;

    HRESULT GetPointer(BYTE** buffer)
    {
        Log("GetPointer");
        *buffer = nullBuffer ? nullptr : memory.data();
        return pointerAnswer;
    }
    LONG GetSize()
    {
        Log("GetSize");
        return size;
    }
    LONG GetActualDataLength()
    {
        Log("GetActualDataLength");
        return actualLength;
    }
    HRESULT SetActualDataLength(LONG length)
    {
        Log("SetActualDataLength(" + std::to_string(length) + ")");
        actualLength = length;
        return S_OK;
    }
    HRESULT GetTime(REFERENCE_TIME* from, REFERENCE_TIME* to)
    {
        Log("GetTime");
        *from = start;
        *to = stop;
        return timeAnswer;
    }
    HRESULT SetTime(REFERENCE_TIME* from, REFERENCE_TIME* to)
    {
        Log("SetTime(" + std::to_string(*from) + "," + std::to_string(*to) + ")");
        return S_OK;
    }
    HRESULT GetMediaTime(LONGLONG* from, LONGLONG* to)
    {
        Log("GetMediaTime");
        *from = mediaStart;
        *to = mediaStop;
        return mediaTimeAnswer;
    }
    HRESULT SetMediaTime(LONGLONG* from, LONGLONG* to)
    {
        Log("SetMediaTime(" + std::to_string(*from) + "," + std::to_string(*to) + ")");
        return S_OK;
    }
    HRESULT IsSyncPoint() { return LogAnswer("IsSyncPoint", syncPointAnswer); }
    HRESULT SetSyncPoint(BOOL flag) { return LogFlag("SetSyncPoint", flag); }
    HRESULT IsPreroll() { return LogAnswer("IsPreroll", prerollAnswer); }
    HRESULT SetPreroll(BOOL flag) { return LogFlag("SetPreroll", flag); }
    HRESULT IsDiscontinuity() { return LogAnswer("IsDiscontinuity", discontinuityAnswer); }
    HRESULT SetDiscontinuity(BOOL flag) { return LogFlag("SetDiscontinuity", flag); }
    HRESULT GetMediaType(AM_MEDIA_TYPE** type)
    {
        Log("GetMediaType");
        *type = typeToHand;
        return typeAnswer;
    }
    HRESULT SetMediaType(AM_MEDIA_TYPE* type)
    {
        Log("SetMediaType(" + m_log->Label(type) + ")");
        return S_OK;
    }

private:
    void Log(const std::string& call) { m_log->Add(m_name + "." + call); }
    HRESULT LogAnswer(const char* call, HRESULT answer)
    {
        Log(call);
        return answer;
    }
    HRESULT LogFlag(const char* call, BOOL flag)
    {
        Log(std::string(call) + "(" + std::to_string(flag) + ")");
        return S_OK;
    }

    std::string m_name;
    CallLog* m_log;
};

}  // namespace orvane_test

#endif

/*
 * FrameSink: the Sample Grabber's callback (ISampleGrabberCB::SampleCB) that
 * writes each processed frame straight from the sample's buffer to the AVI
 * stream, with no copy and no allocation per frame.
 *
 * Runs on the graph's streaming thread. The first failure (a frame of the
 * wrong size, a write error) is recorded and every later frame ignored; the
 * main thread sees it through Failed() while the graph runs and reads the
 * details once the graph has stopped.
 */
#ifndef ORVANE_TOOLS_ORVANE_FRAME_SINK_H
#define ORVANE_TOOLS_ORVANE_FRAME_SINK_H

#include "avi_writer.h"
#include "tool_error.h"

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <string>

class FrameSink : public ISampleGrabberCB {
public:
    // A new sink writing to `writer`, which must outlive the graph's streaming.
    static Microsoft::WRL::ComPtr<FrameSink> Create(AviWriter* writer);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SampleCB(double sample_time, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double sample_time, BYTE* buffer, long length) override;

    // Whether a frame could not be written; safe on any thread.
    bool Failed() const;
    // What went wrong; read only after the graph has stopped.
    ExitCode FailureCode() const { return m_failure_code; }
    const std::wstring& FailureMessage() const { return m_failure_message; }

private:
    explicit FrameSink(AviWriter* writer) : m_writer(writer) {}
    virtual ~FrameSink() = default;

    void Fail(ExitCode code, std::wstring message);

    volatile LONG m_references = 1;
    AviWriter* const m_writer;
    volatile LONG m_failed = 0;
    ExitCode m_failure_code = ExitCode::Success;
    std::wstring m_failure_message;
};

#endif

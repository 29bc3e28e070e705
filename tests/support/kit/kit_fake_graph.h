/*
 * CFakeGraph: a stand-in for a filter graph manager where Wine's cannot show
 * what a filter does with its graph: one with IFilterGraph and
 * IMediaEventSink only (no IFilterGraph2), recording Reconnect calls and the
 * events it is sent. Every other IFilterGraph method answers E_NOTIMPL.
 */
#ifndef ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_FAKE_GRAPH_H
#define ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_FAKE_GRAPH_H

#include <vector>

#include "kit/streams.h"

namespace kit_test {

struct SentEvent {
    long code;
    LONG_PTR param1, param2;
};

class CFakeGraph : public CUnknown, public IFilterGraph, public IMediaEventSink {
public:
    // A new graph with one reference.
    static CFakeGraph* Create();
    // The current reference count, for checking who holds the graph.
    LONG References() const { return m_cRef; }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    std::vector<IPin*> m_reconnected;  // not counted
    std::vector<SentEvent> m_events;

    // IFilterGraph
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;
    // IMediaEventSink
    STDMETHODIMP Notify(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

private:
    CFakeGraph();
};

}  // namespace kit_test

#endif

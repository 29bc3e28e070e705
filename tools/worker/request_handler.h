/*
 * RequestHandler: the worker's side of each frame, on the source's
 * streaming thread (FrameRequests, worker_filters.h): requests read from
 * orvane.so, parameter changes set on the filter before the next frame
 * (sliders by index, `params` items as --param takes them, resolved against
 * the plug-in's table), and each frame answered once it has been through
 * the graph. A request that fails (a parameter the plug-in does not take, a
 * malformed request, a frame the filter refuses) ends the run with its
 * Failed reply.
 */
#ifndef ORVANE_TOOLS_WORKER_REQUEST_HANDLER_H
#define ORVANE_TOOLS_WORKER_REQUEST_HANDLER_H

#include "tools/host/plugin_parameters.h"
#include "tools/worker/request_channel.h"
#include "tools/worker/worker_filters.h"

#include <orvane.h>

#include <vector>

class RequestHandler : public FrameRequests {
public:
    // `parameters`: the plug-in's table, as the probe read it.
    RequestHandler(RequestChannel& channel, IPluginParams* filter, std::vector<ParameterInfo> parameters);

    bool NextFrame(uint64_t* sequence, int64_t* time) override;
    void FrameDone(uint64_t sequence, HRESULT delivery, bool delivered) override;

private:
    RequestChannel& m_channel;
    IPluginParams* const m_filter;
    const std::vector<ParameterInfo> m_parameters;
    orvane_protocol::Message m_request;  // kept: reading a frame's request allocates nothing
};

#endif

/*
 * The worker's side of each frame, see request_handler.h.
 */
#include "tools/worker/request_handler.h"

#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"
#include "tools/host/utf8.h"

using orvane_protocol::MessageType;

namespace {

// The items of a `params` text, each as --param takes it; messages name the
// parameter the user wrote them in.
std::vector<ParameterSetting> Settings(const std::wstring& text)
{
    std::vector<ParameterSetting> settings;
    // For "A;;B" the items are "A", an empty one that is skipped, and "B"; `start` goes 0, 2, 3
    // and then 5, past the size of 4, which ends the loop. An empty text gives one empty item and
    // so no settings.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(L';', start);
        // The last item has no semicolon after it; ending it at the size puts the next `start`
        // beyond the text.
        if (end == std::wstring::npos) end = text.size();
        const std::wstring item = text.substr(start, end - start);
        if (item.find_first_not_of(L' ') != std::wstring::npos) settings.push_back(ParseParameter(item, L"params"));
        start = end + 1;
    }
    return settings;
}

}  // namespace

// The channel and the filter are borrowed without a reference, so both must outlive the handler.
// The table is the handler's own copy.
RequestHandler::RequestHandler(RequestChannel& channel, IPluginParams* filter, std::vector<ParameterInfo> parameters)
    : m_channel(channel), m_filter(filter), m_parameters(std::move(parameters))
{
}

// Requests are handled in the order they arrive, so each parameter change sent ahead of a Frame
// request is on the filter before that frame is handed to the source.
bool RequestHandler::NextFrame(uint64_t* sequence, int64_t* time)
{
    try {
        while (m_channel.Next(&m_request)) {
            switch (m_request.type) {
            case MessageType::Frame:
                *sequence = m_request.sequence;
                *time = m_request.time;
                return true;
            case MessageType::SetParameter:
                // Sliders beyond the plug-in's parameters stand for nothing.
                if (m_request.index < m_parameters.size())
                    SetParameters(m_filter, {ParameterValue{m_request.index, m_request.value}},
                                  L"the slider of parameter");
                // Leaves only the switch; the loop then reads the next request.
                break;
            case MessageType::Parameters:
                // The whole text is parsed and resolved before SetParameters is called, so an item
                // that fails to parse ends the run with none of the list set.
                SetParameters(m_filter, ResolveParameters(Settings(FromUtf8(m_request.text)), m_parameters),
                              L"params, parameter");
                break;
            case MessageType::Start:
                // The layout, both buffers and the loaded plug-in are all built from the first
                // Start and cannot change size under a running graph.
                throw ToolError(ExitCode::Failed, L"orvane.so sent the frame size a second time");
            default:
                break;
            }
        }
        // The source takes this as the end of its stream, which lets the graph complete normally.
        return false;
    } catch (const ToolError& error) {
        // Nothing may unwind into the kit's streaming thread.
        m_channel.EndWith(error);
    }
}

void RequestHandler::FrameDone(uint64_t sequence, HRESULT delivery, bool delivered)
{
    // S_FALSE is a success code, so a frame dropped downstream passes this test and is answered
    // below with `delivered` false.
    if (FAILED(delivery))
        m_channel.EndWith(ToolError(ExitCode::Failed, L"the Orvane filter refused frame " + std::to_wstring(sequence) +
                                                          L": " + DescribeResult(delivery)));
    // Reached only for a delivery that did not fail, as EndWith does not return.
    run_guard::NoteFrame();
    m_channel.SendFrameDone(sequence, delivered);
}

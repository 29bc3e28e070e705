/*
 * orvane play: INPUT played through the Orvane filter in a window, on the
 * graph's clock, with its sound, while the keys change the effect (see
 * player_window.h for the keys, live_plugin.h for what they do to the
 * plug-in, playback.h for the graph).
 *
 * Before anything plays, failures end the run as in apply (INPUT, the
 * plug-in, --param). While it plays, a plug-in that does not load is named
 * in one line and the video goes on unprocessed; a plug-in that crashes ends
 * the run as in apply (the run guard names it). q, Esc, closing the window
 * and the end of INPUT (without --loop) end it with exit code 0.
 *
 * Objects are declared in the order they must outlive each other: the
 * module (factory) outlives the filter, the filter the player's window, and
 * the window the graph, whose video renderer draws into it.
 */
#include "tools/orvane/commands/commands.h"

#include "tools/host/console.h"
#include "tools/host/filter_factory.h"
#include "tools/host/paths.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"
#include "tools/orvane/graph/live_plugin.h"
#include "tools/orvane/graph/playback.h"
#include "tools/orvane/graph/player_window.h"
#include "tools/orvane/graph/property_frame.h"

#include <cwchar>
#include <memory>
#include <optional>

using Microsoft::WRL::ComPtr;

namespace {

constexpr LONGLONG kSeekStep = 5 * 10000000LL;  // ctrl+left/right: 5 s
constexpr float kStep = 1.0f / 32, kFineStep = 1.0f / 256;
constexpr int kPageOffset = 16;  // where the property frame opens, from the window's corner

// "1:05.3": minutes, seconds and tenths of a position in 100 ns units.
std::wstring ClockTime(LONGLONG position)
{
    const LONGLONG tenths = position / 1000000;
    wchar_t text[32];
    std::swprintf(text, 32, L"%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

class PlayerSession : public PlayerWindow::Handler {
public:
    PlayerSession(IBaseFilter* filter, LivePlugin* plugin, bool loop)
        : m_filter(filter), m_plugin(plugin), m_loop(loop), m_window(this)
    {
    }

    PlayerWindow& Window() { return m_window; }

    // Plays until the window closes, INPUT ends, or a failure, which is thrown here.
    void Play(Playback* playback, LONGLONG start)
    {
        m_playback = playback;
        UpdateTitle();
        m_window.Show();
        if (start > 0) m_playback->SeekTo(start);
        run_guard::SetActivity(L"playing");
        run_guard::SetStreaming(true);
        m_playback->Run();
        m_window.RunMessages();
        run_guard::SetStreaming(false);
        if (m_failure) throw *m_failure;
        run_guard::ThrowIfStopRequested();
    }

    void OnKey(PlayerKey key) override
    {
        Guarded([&] { Act(key); });
    }

    void OnGraphEvent() override
    {
        Guarded([&] {
            if (!m_playback || !m_playback->TakeEvents()) return;
            if (!m_loop) return m_window.Quit();
            m_playback->Restart();
        });
    }

    void OnTick() override
    {
        Guarded([&] {
            run_guard::NoteProgress();
            if (run_guard::StopRequested()) return m_window.Quit();
            if (m_plugin->Refresh()) ShowChange();
            UpdateTitle();
        });
    }

    void OnResize(const RECT& client) override
    {
        if (m_playback) m_playback->FitVideo(client);
    }

private:
    // Failures inside the window procedure must not unwind through the
    // platform's message dispatch: kept, the loop ends, Play throws them.
    template <typename Step>
    void Guarded(Step step)
    {
        if (m_failure) return;
        try {
            step();
        } catch (const ToolError& error) {
            m_failure = error;
            m_window.Quit();
        }
    }

    void Act(PlayerKey key)
    {
        switch (key) {
        case PlayerKey::OpenPage: OpenPage(); break;
        case PlayerKey::PreviousParameter: m_plugin->ChooseParameter(-1); break;
        case PlayerKey::NextParameter: m_plugin->ChooseParameter(1); break;
        case PlayerKey::Decrease: m_plugin->ChangeParameter(-kStep); break;
        case PlayerKey::Increase: m_plugin->ChangeParameter(kStep); break;
        case PlayerKey::DecreaseFine: m_plugin->ChangeParameter(-kFineStep); break;
        case PlayerKey::IncreaseFine: m_plugin->ChangeParameter(kFineStep); break;
        case PlayerKey::ResetParameter: m_plugin->ResetParameter(); break;
        case PlayerKey::NextPlugin: m_plugin->SwitchToNeighbour(1); break;
        case PlayerKey::PreviousPlugin: m_plugin->SwitchToNeighbour(-1); break;
        case PlayerKey::Bypass: m_plugin->ToggleBypass(); break;
        case PlayerKey::Pause:
            if (m_playback->Paused())
                m_playback->Run();
            else
                m_playback->PauseOnFrame();
            break;
        case PlayerKey::StepBack: m_playback->Step(-1); break;
        case PlayerKey::StepForward: m_playback->Step(1); break;
        case PlayerKey::SeekBack: m_playback->SeekBy(-kSeekStep); break;
        case PlayerKey::SeekForward: m_playback->SeekBy(kSeekStep); break;
        case PlayerKey::Start: m_playback->SeekTo(0); break;
        case PlayerKey::FullScreen: m_window.ToggleFullScreen(); break;
        case PlayerKey::Quit: m_window.Quit(); break;
        }
        if (ChangesPicture(key)) ShowChange();
        UpdateTitle();
    }

    static bool ChangesPicture(PlayerKey key)
    {
        switch (key) {
        case PlayerKey::Decrease: case PlayerKey::Increase: case PlayerKey::DecreaseFine:
        case PlayerKey::IncreaseFine: case PlayerKey::ResetParameter: case PlayerKey::NextPlugin:
        case PlayerKey::PreviousPlugin: case PlayerKey::Bypass: case PlayerKey::OpenPage:
            return true;
        default:
            return false;
        }
    }

    // A paused graph shows the frame it has: it is sent through the effect
    // again (a seek to where it stands), so a change shows at once.
    void ShowChange()
    {
        if (m_playback->Paused()) m_playback->SeekTo(m_playback->Position());
    }

    // The filter's own page in the platform's property frame, over the
    // video; modal, while the graph plays on. Apply there switches the
    // plug-in, which the next tick notices (ticks go on in the frame's loop).
    void OpenPage()
    {
        ComPtr<ISpecifyPropertyPages> specify;
        CAUUID pages = {};
        HRESULT hr = m_filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(specify.GetAddressOf()));
        if (SUCCEEDED(hr)) hr = specify->GetPages(&pages);
        if (FAILED(hr)) throw ToolError(ExitCode::Failed, L"the Orvane filter names no property page: " + DescribeResult(hr));
        hr = OpenPropertyFrame(m_window.Handle(), kPageOffset, kPageOffset, L"Orvane Filter", m_filter, pages);
        CoTaskMemFree(pages.pElems);
        if (FAILED(hr))
            Write(OutputStream::Err, L"orvane: the property page does not open: " + DescribeResult(hr) + L"\n");
        m_plugin->Refresh();
    }

    void UpdateTitle()
    {
        // The graph's own word on its state, so the title never claims it plays when it does not.
        std::wstring title = m_plugin->Title();
        const OAFilterState state = m_playback ? m_playback->State() : static_cast<OAFilterState>(State_Running);
        if (state == State_Paused) title += L" (paused)";
        if (state == State_Stopped) title += L" (stopped)";
        if (m_playback) title += L" " + ClockTime(m_playback->Position());
        m_window.SetTitle(title + L" - orvane play");
    }

    IBaseFilter* const m_filter;
    LivePlugin* const m_plugin;
    const bool m_loop;
    PlayerWindow m_window;
    Playback* m_playback = nullptr;
    std::optional<ToolError> m_failure;
};

}  // namespace

void RunPlay(const PlayOptions& options)
{
    RunGuard guard(kDefaultTimeoutSeconds);
    const std::wstring input = ReadableInput(options.input);
    std::optional<PluginFile> plugin;
    if (!options.plugin.empty()) plugin = FindPlugin(options.plugin);

    ComApartment com;
    FilterFactory factory;
    ComPtr<IBaseFilter> filter = factory.Create();
    factory.OfferPropertyPage();
    LivePlugin live(filter.Get());
    PlayerSession session(filter.Get(), &live, options.loop);

    auto playback = std::make_unique<Playback>(input, options.input, filter.Get());
    // The filter knows the frame size now: the one instance is made for it.
    if (plugin) live.Start(*plugin, options.parameters);
    const BITMAPINFOHEADER& format = playback->FrameFormat();
    session.Window().Create(format.biWidth, format.biHeight < 0 ? -format.biHeight : format.biHeight);
    playback->RenderVideo();
    std::wstring why;
    if (playback->HasSound() && !playback->RenderSound(&why))
        Write(OutputStream::Err, L"orvane: note: INPUT " + options.input + L"'s sound cannot be played (" + why +
                                     L": no sound device?); playing the video alone\n");
    playback->AttachWindow(session.Window().Handle(), PlayerWindow::kGraphEvent);
    RECT client;
    GetClientRect(session.Window().Handle(), &client);
    playback->FitVideo(client);
    session.Play(playback.get(), options.start);
}

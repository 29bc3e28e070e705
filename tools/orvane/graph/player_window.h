/*
 * PlayerWindow: the window of `orvane play`. The platform's video renderer
 * draws into it as a child window and sends it the keys and mouse clicks it
 * gets (IVideoWindow::put_MessageDrain), so the keys work wherever the focus
 * is; the window turns them into PlayerKey commands for its Handler, along
 * with the graph's events, a regular tick, size changes and closing.
 *
 * Main thread only: the handler runs inside RunMessages, also while a modal
 * window (the property frame) runs a message loop of its own.
 */
#ifndef ORVANE_TOOLS_ORVANE_GRAPH_PLAYER_WINDOW_H
#define ORVANE_TOOLS_ORVANE_GRAPH_PLAYER_WINDOW_H

#include <windows.h>

#include <string>

enum class PlayerKey {
    OpenPage,        // o, right click
    PreviousParameter, NextParameter,  // up, down
    Decrease, Increase,                // left, right: 1/32
    DecreaseFine, IncreaseFine,        // with shift: 1/256
    ResetParameter,  // 0
    NextPlugin, PreviousPlugin,  // n, p
    Bypass,          // b
    Pause,           // space
    StepBack, StepForward,  // , and .
    SeekBack, SeekForward,  // ctrl+left, ctrl+right
    Start,           // Home
    FullScreen,      // f
    Quit,            // q, Esc
};

class PlayerWindow {
public:
    class Handler {
    public:
        virtual void OnKey(PlayerKey key) = 0;
        // The graph has events to take.
        virtual void OnGraphEvent() = 0;
        // A few times a second.
        virtual void OnTick() = 0;
        // The client area changed size.
        virtual void OnResize(const RECT& client) = 0;

    protected:
        ~Handler() = default;
    };

    // The message the graph's events arrive with (IMediaEventEx::SetNotifyWindow).
    static constexpr UINT kGraphEvent = WM_APP + 1;

    explicit PlayerWindow(Handler* handler) : m_handler(handler) {}
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;
    ~PlayerWindow();

    // Creates the window, hidden, with a client area for the video (small
    // videos shown larger). ToolError(Failed) when it cannot.
    void Create(LONG video_width, LONG video_height);
    void Show();
    HWND Handle() const { return m_window; }

    void SetTitle(const std::wstring& title);
    void ToggleFullScreen();
    // Ends RunMessages (q, Esc, closing the window, the end of INPUT).
    void Quit();
    // Dispatches messages until Quit.
    void RunMessages();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    bool KeyFor(WPARAM virtual_key, PlayerKey* key) const;

    Handler* const m_handler;
    HWND m_window = nullptr;
    std::wstring m_title;
    bool m_bFullScreen = false;
    WINDOWPLACEMENT m_placement = {};  // to come back from full screen
    LONG_PTR m_style = 0;
};

#endif

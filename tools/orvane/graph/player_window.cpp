/*
 * The window of orvane play, see player_window.h.
 */
#include "tools/orvane/graph/player_window.h"

#include "tools/host/tool_error.h"

namespace {

// Opens one top-level window and turns its messages into calls on the Handler given at
// construction. CreateWindowExW carries the object's pointer to Procedure, which stores it in the
// window's user data; later messages go through it to Handle, and key presses pass through KeyFor
// on the way. Create has to come before the other calls, since they work on m_window. Quit only
// ends the loop in RunMessages: the window itself lives until the destructor.
const wchar_t kClassName[] = L"OrvanePlayer";
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMilliseconds = 200;
constexpr LONG kSmallestWidth = 320;  // a smaller video is shown at a whole multiple of its size

// The high bit is set while the key is held. GetKeyState answers for the moment of the message
// being processed, so a modifier matches the key press it came with.
bool Down(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

}  // namespace

PlayerWindow::~PlayerWindow()
{
    if (m_window) DestroyWindow(m_window);
}

void PlayerWindow::Create(LONG video_width, LONG video_height)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = kClassName;
    RegisterClassExW(&window_class);  // fails harmlessly when registered already

    // Rounds up to the whole multiple that reaches 320: a width of 100 gives (320 + 99) / 100 = 4,
    // so 400 pixels. A width of zero or less keeps scale 1 and never reaches the division.
    const LONG scale = video_width > 0 && video_width < kSmallestWidth ? (kSmallestWidth + video_width - 1) / video_width : 1;
    RECT frame = {0, 0, video_width * scale, video_height * scale};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // Grows the client rectangle by the borders and caption, which can make left and top negative;
    // hence the differences below.
    AdjustWindowRect(&frame, style, FALSE);
    m_window = CreateWindowExW(0, kClassName, L"orvane play", style, CW_USEDEFAULT, CW_USEDEFAULT,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!m_window) throw ToolError(ExitCode::Failed, L"cannot open the player's window: " + DescribeLastError(GetLastError()));
    SetTimer(m_window, kTickTimer, kTickMilliseconds, nullptr);
}

void PlayerWindow::Show()
{
    ShowWindow(m_window, SW_SHOWNORMAL);
    SetForegroundWindow(m_window);
    SetFocus(m_window);
}

void PlayerWindow::SetTitle(const std::wstring& title)
{
    // m_title starts empty, so an empty first title leaves the caption from Create in place.
    if (title == m_title) return;
    m_title = title;
    SetWindowTextW(m_window, title.c_str());
}

void PlayerWindow::ToggleFullScreen()
{
    if (!m_bFullScreen) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        m_placement.length = sizeof m_placement;
        // Both queries come before the first change, so a failure leaves window and flag as they
        // were.
        if (!GetWindowPlacement(m_window, &m_placement) ||
            !GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTOPRIMARY), &monitor))
            return;
        m_style = GetWindowLongPtrW(m_window, GWL_STYLE);
        // Swaps the frame bits for WS_POPUP and keeps the others, such as WS_CLIPCHILDREN.
        SetWindowLongPtrW(m_window, GWL_STYLE, (m_style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        const RECT& screen = monitor.rcMonitor;
        SetWindowPos(m_window, HWND_TOP, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongPtrW(m_window, GWL_STYLE, m_style);
        SetWindowPlacement(m_window, &m_placement);
        // Moves and sizes nothing: SWP_FRAMECHANGED makes the system recompute the frame for the
        // restored style.
        SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }
    m_bFullScreen = !m_bFullScreen;
}

void PlayerWindow::Quit()
{
    PostQuitMessage(0);
}

void PlayerWindow::RunMessages()
{
    MSG message;
    // Zero is WM_QUIT and -1 an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK PlayerWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<PlayerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        // Handle uses m_window for messages that arrive before CreateWindowExW has returned.
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<PlayerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages ahead of WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get the
    // default handling.
    return self ? self->Handle(message, wparam, lparam) : DefWindowProcW(window, message, wparam, lparam);
}

bool PlayerWindow::KeyFor(WPARAM virtual_key, PlayerKey* key) const
{
    // Control wins over shift: with both held, left seeks back.
    const bool shift = Down(VK_SHIFT), control = Down(VK_CONTROL);
    switch (virtual_key) {
    case 'O': *key = PlayerKey::OpenPage; return true;
    case VK_UP: *key = PlayerKey::PreviousParameter; return true;
    case VK_DOWN: *key = PlayerKey::NextParameter; return true;
    case VK_LEFT:
        *key = control ? PlayerKey::SeekBack : shift ? PlayerKey::DecreaseFine : PlayerKey::Decrease;
        return true;
    case VK_RIGHT:
        *key = control ? PlayerKey::SeekForward : shift ? PlayerKey::IncreaseFine : PlayerKey::Increase;
        return true;
    case '0':
    case VK_NUMPAD0: *key = PlayerKey::ResetParameter; return true;
    case 'N': *key = PlayerKey::NextPlugin; return true;
    case 'P': *key = PlayerKey::PreviousPlugin; return true;
    case 'B': *key = PlayerKey::Bypass; return true;
    case VK_SPACE: *key = PlayerKey::Pause; return true;
    case VK_OEM_COMMA: *key = PlayerKey::StepBack; return true;
    case VK_OEM_PERIOD: *key = PlayerKey::StepForward; return true;
    case VK_HOME: *key = PlayerKey::Start; return true;
    case 'F': *key = PlayerKey::FullScreen; return true;
    case 'Q':
    case VK_ESCAPE: *key = PlayerKey::Quit; return true;
    }
    return false;
}

LRESULT PlayerWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam)
{
    PlayerKey key;
    switch (message) {
    case WM_KEYDOWN:
        // key is set only when KeyFor returns true; other keys are swallowed.
        if (KeyFor(wparam, &key)) m_handler->OnKey(key);
        return 0;
    case WM_RBUTTONUP:
        m_handler->OnKey(PlayerKey::OpenPage);
        return 0;
    case kGraphEvent:
        m_handler->OnGraphEvent();
        return 0;
    case WM_TIMER:
        if (wparam == kTickTimer) m_handler->OnTick();
        return 0;
    case WM_SIZE: {
        RECT client;
        GetClientRect(m_window, &client);
        m_handler->OnResize(client);
        return 0;
    }
    case WM_CLOSE:
        // The window stays until the video renderer has let go of it.
        Quit();
        return 0;
    }
    return DefWindowProcW(m_window, message, wparam, lparam);
}

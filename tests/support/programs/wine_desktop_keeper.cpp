// Keeps Wine's desktop process alive for a whole test run (scripts/test starts
// and stops it), so tests that open windows start fast and CTest never waits
// for a desktop process that holds its output pipe.
#include <windows.h>

int main()
{
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // A test run never lasts three hours; the script kills us long before.
    Sleep(3 * 60 * 60 * 1000);
    if (window) DestroyWindow(window);
    return 0;
}

// Regsvr32: see regsvr32.h.
#include "regsvr32.h"

#include <gtest/gtest.h>

namespace orvane_test {

DWORD Regsvr32(const std::wstring& module_path, Regsvr32Action action)
{
    std::wstring command = L"regsvr32.exe /s ";
    if (action == Regsvr32Action::Unregister) command += L"/u ";
    command += L"\"" + module_path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so it gets the string's own mutable buffer,
    // not a constant.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start regsvr32: error " << GetLastError();
        return ~0u;
    }
    // The exit code is final only once the process has ended; asked earlier, GetExitCodeProcess
    // would report STILL_ACTIVE (259).
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = ~0u;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

}  // namespace orvane_test

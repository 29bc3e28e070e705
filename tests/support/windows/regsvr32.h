/*
 * Runs the platform's regsvr32 on a module, as an installer would, and hands
 * back its exit code: 0 success, 3 the module does not load, 4 an export is
 * missing, 5 the registration function failed.
 *
 *   EXPECT_EQ(Regsvr32(Wide(path), Regsvr32Action::Register), 0u);
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_REGSVR32_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_REGSVR32_H

#include <windows.h>

#include <string>

namespace orvane_test {

enum class Regsvr32Action { Register, Unregister };

// regsvr32 /s [/u] "module_path" of this process's bitness; its exit code,
// or ~0 (with a test failure) when it cannot be started.
DWORD Regsvr32(const std::wstring& module_path, Regsvr32Action action);

}  // namespace orvane_test

#endif

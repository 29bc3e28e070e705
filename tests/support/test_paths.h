// Where a test finds the files its build tree made: programs, plug-ins and
// modules all land in one bin/ folder beside the test itself.
#ifndef ORVANE_TESTS_SUPPORT_TEST_PATHS_H
#define ORVANE_TESTS_SUPPORT_TEST_PATHS_H

#include <string>

namespace orvane_test {

// The folder that holds the running test program, with a trailing separator.
std::string BinDir();

// Full path of a loadable module built in this tree: "probe_plugin" becomes
// <bin>/probe_plugin.dll on Windows and <bin>/probe_plugin.so natively.
std::string ModulePath(const std::string& name);

// A fresh, empty scratch folder under the build tree for one test, with a
// trailing separator.
std::string ScratchDir(const std::string& name);

}  // namespace orvane_test

#endif

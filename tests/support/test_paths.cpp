/*
 * Works out paths from the running executable's own location, so they do not depend on the current
 * directory. ModulePath and ScratchDir both build on BinDir, whose result ends in a separator so
 * that a name can be appended directly.
 */
#include "test_paths.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvane_test {

namespace {
const char kSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif
}  // namespace

std::string BinDir()
{
    std::string path;
#ifdef _WIN32
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    path.assign(buffer, n);
#else
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0) path.assign(buffer, static_cast<size_t>(n));
#endif
    // For /t/bin/a the last separator is at index 6, so the first 7 characters, /t/bin/, remain.
    // With no separator, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of(kSeparator) + 1);
}

std::string ModulePath(const std::string& name)
{
#ifdef _WIN32
    return BinDir() + name + ".dll";
#else
    return BinDir() + name + ".so";
#endif
}

std::string ScratchDir(const std::string& name)
{
    std::filesystem::path dir = std::filesystem::path(BinDir()) / ".." / "scratch" / name;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    // canonical resolves the ".." but needs the folder to exist, so it comes after the creation;
    // the separator it leaves off is added here.
    return std::filesystem::canonical(dir).string() + kSeparator;
}

}  // namespace orvane_test

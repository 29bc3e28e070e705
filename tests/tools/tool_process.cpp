/*
 * Child processes for the tool's tests, see tool_process.h. Output goes to
 * files rather than pipes, so a child that writes much can never block on a
 * pipe the test is not reading yet.
 */
#include "tool_process.h"

#include "test_paths.h"
#include "tools/host/child_command_line.h"
#include "tools/host/start_process.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace orvane_test {

namespace {

// The TRUE in SECURITY_ATTRIBUTES makes the handle inheritable, which RunTool needs to hand it to
// the child as stdout or stderr. CREATE_ALWAYS empties a file that is already there. The caller
// closes the handle.
HANDLE InheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Binary mode keeps CR LF pairs as the child wrote them, which out_bytes relies on. A file that
// does not open reads as an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Drops a CR only when an LF follows directly: "a\r\r\n" becomes "a\r\n", and a CR at the very end
// stays.
std::string WithoutCr(const std::string& text)
{
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) : m_name(name)
{
    char previous[32768];
    DWORD length = GetEnvironmentVariableA(name.c_str(), previous, sizeof previous);
    // On success the call returns the length without the terminator; for a buffer too small it
    // returns the size needed, so only a length below the buffer's size means that previous holds
    // the value.
    m_bHadValue = length > 0 && length < sizeof previous;
    if (m_bHadValue) m_previous.assign(previous, length);
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    SetEnvironmentVariableA(m_name.c_str(), m_bHadValue ? m_previous.c_str() : nullptr);
}

std::string OrvanePath() { return BinDir() + "orvane.exe"; }

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args)
{
    ToolRun run;
    // A folder per run: a child that outlives its test cannot hold the next one's files.
    static unsigned runs = 0;
    // The process id keeps test processes running side by side apart, the counter the runs within
    // one process.
    const std::string dir =
        ScratchDir("tool_run_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++runs));
    const std::string out_path = dir + "stdout.txt", err_path = dir + "stderr.txt";
    HANDLE out = InheritableFile(out_path), err = InheritableFile(err_path);

    std::vector<std::wstring> words = {WideUtf8(program)};
    for (const std::string& arg : args) words.push_back(WideUtf8(arg));
    std::wstring command_line = ChildCommandLine(words);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    BOOL started = StartProcess(WideUtf8(program), command_line, TRUE, 0, &startup, &process);
    // Read before the CloseHandle calls, which may overwrite the last error.
    DWORD start_error = GetLastError();
    // The child has its own inherited handles by now. Ours must go on both paths, since an open
    // handle would keep remove_all from deleting the files.
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        run.exit_code = ~0u;
        run.err = "cannot start " + program + ": error " + std::to_string(start_error);
        return run;
    }
    WaitForSingleObject(process.hProcess, INFINITE);  // CTest's timeout ends a child that hangs
    // Asked only after the wait: a child still running would give STILL_ACTIVE (259) as its exit
    // code.
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.out_bytes = ReadBytes(out_path);
    run.out = WithoutCr(run.out_bytes);
    run.err = WithoutCr(ReadBytes(err_path));
    // Takes the error in place of an exception, so a folder that cannot be removed does not fail
    // the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return run;
}

}  // namespace orvane_test

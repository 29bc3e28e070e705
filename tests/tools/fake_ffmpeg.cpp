/*
 * fake_ffmpeg: a stand-in for a Windows ffmpeg.exe and ffprobe.exe, for
 * tests of how orvane drives them (its own name says which it is).
 *
 * As ffmpeg: reads raw frames from standard input when an input is
 * "pipe:0", counts them with -video_size, writes "FAKE frames=N\n" to the
 * output (the last argument) and "progress=end\n" to the -progress file.
 * Any other run (the trial copy of the sound) answers FAKE_FFMPEG_COPY's
 * exit code, 1 when unset. FAKE_FFMPEG_FAIL: write that line to stderr and
 * exit 1 once the frames are read. FAKE_FFMPEG_DROP: write one frame less
 * than read. FAKE_FFMPEG_ARGS: a file that gets one argument a line.
 *
 * As ffprobe: prints the N of the file named by its last argument.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[1024];
    DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::string Narrow(const std::wstring& text)
{
    std::string bytes(text.size() * 4 + 1, '\0');
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], static_cast<int>(bytes.size()), nullptr,
                                   nullptr);
    bytes.resize(size > 0 ? static_cast<size_t>(size - 1) : 0);
    return bytes;
}

void WriteText(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

int Probe(const std::vector<std::wstring>& args)
{
    HANDLE file = CreateFileW(args.back().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char text[64] = {};
    DWORD read = 0;
    if (file == INVALID_HANDLE_VALUE || !ReadFile(file, text, sizeof text - 1, &read, nullptr)) return 1;
    CloseHandle(file);
    unsigned long frames = 0;
    if (std::sscanf(text, "FAKE frames=%lu", &frames) != 1) return 1;
    std::printf("%lu\n", frames);
    return 0;
}

int Encode(const std::vector<std::wstring>& args)
{
    const std::wstring args_log = Environment(L"FAKE_FFMPEG_ARGS");
    if (!args_log.empty()) {
        std::string lines;
        for (const std::wstring& arg : args) lines += Narrow(arg) + "\n";
        WriteText(args_log, lines);
    }
    bool frames_in = false;
    unsigned long width = 0, height = 0;
    std::wstring progress;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == L"-i" && args[i + 1] == L"pipe:0") frames_in = true;
        if (args[i] == L"-video_size") std::swscanf(args[i + 1].c_str(), L"%lux%lu", &width, &height);
        if (args[i] == L"-progress") progress = args[i + 1];
    }
    if (!frames_in) {
        const std::wstring copy = Environment(L"FAKE_FFMPEG_COPY");
        return copy.empty() ? 1 : _wtoi(copy.c_str());
    }
    unsigned long long bytes = 0;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes += read;
    const std::wstring failure = Environment(L"FAKE_FFMPEG_FAIL");
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", Narrow(failure).c_str());
        return 1;
    }
    unsigned long long frames = width && height ? bytes / (3ull * width * height) : 0;
    if (!Environment(L"FAKE_FFMPEG_DROP").empty() && frames > 0) --frames;
    WriteText(args.back(), "FAKE frames=" + std::to_string(frames) + "\n");
    if (!progress.empty()) WriteText(progress, "progress=end\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> args(argv, argv + argc);
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring name = self;
    const bool probe = name.size() >= 11 && _wcsicmp(name.c_str() + name.size() - 11, L"ffprobe.exe") == 0;
    return probe ? Probe(args) : Encode(args);
}

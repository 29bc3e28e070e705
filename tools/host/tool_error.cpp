/*
 * Result codes in words, see tool_error.h.
 */
#include "tools/host/tool_error.h"

#include <errors.h>

#include <cwchar>

std::wstring Hex(uint32_t value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(value));
    return text;
}

namespace {

// The codes a graph, the class factory or a file answers here, by name and
// in words: the platform has no text for most of them under Wine, and
// DirectShow's are not in the system's table at all.
struct NamedResult {
    uint32_t code;
    const wchar_t* name;
    const wchar_t* words;  // used when the system has no text
};
const NamedResult kResultNames[] = {
    {0x80040154, L"REGDB_E_CLASSNOTREG", L"the class is not registered"},
    {0x80040111, L"CLASS_E_CLASSNOTAVAILABLE", L"the module does not serve this class"},
    {0x80040200, L"VFW_E_INVALIDMEDIATYPE", L"the media type is not valid"},
    {0x80040207, L"VFW_E_NO_ACCEPTABLE_TYPES", L"the pins have no media type in common"},
    {0x80040217, L"VFW_E_CANNOT_CONNECT", L"no combination of filters could make the connection"},
    {0x80040218, L"VFW_E_CANNOT_RENDER", L"no combination of filters could render the stream"},
    {0x8004022A, L"VFW_E_TYPE_NOT_ACCEPTED", L"the pin does not accept this media type"},
    {0x80040240, L"VFW_E_UNKNOWN_FILE_TYPE", L"the file's media type is not recognised"},
    {0x80040241, L"VFW_E_CANNOT_LOAD_SOURCE_FILTER", L"no source filter could be loaded for the file"},
    {0x80040265, L"VFW_E_UNSUPPORTED_STREAM", L"the file holds a stream the platform does not support"},
    {0x8004025F, L"VFW_E_NOT_FOUND", L"the file or object was not found"},
    {0x8000FFFF, L"E_UNEXPECTED", L"an unexpected failure"},
    {0x80004005, L"E_FAIL", L"an unspecified failure"},
    {0x80004001, L"E_NOTIMPL", L"not implemented"},
    {0x80004002, L"E_NOINTERFACE", L"the object does not offer the interface"},
    {0x80070057, L"E_INVALIDARG", L"an argument is not valid"},
    {0x8007000E, L"E_OUTOFMEMORY", L"out of memory"},
    {0x80070070, L"ERROR_DISK_FULL", L"the disk is full"},
    {0x80070027, L"ERROR_HANDLE_DISK_FULL", L"the disk is full"},
    {0x800700E8, L"ERROR_NO_DATA", L"the reading end of the pipe was closed"},
    {0x8007006D, L"ERROR_BROKEN_PIPE", L"the reading end of the pipe was closed"},
};

void TrimLineEnd(std::wstring* text)
{
    while (!text->empty() && (text->back() == L'\n' || text->back() == L'\r' || text->back() == L' ' ||
                              text->back() == L'.'))
        text->pop_back();
}

// The system's text for a code; empty if none.
std::wstring SystemText(HRESULT hr)
{
    wchar_t* buffer = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", length);
    LocalFree(buffer);
    if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_ITF) {
        // DirectShow's own codes have their texts in quartz (on Windows), not in the system table.
        wchar_t quartz_text[MAX_ERROR_TEXT_LEN] = L"";
        if (AMGetErrorTextW(hr, quartz_text, MAX_ERROR_TEXT_LEN) && std::wcsncmp(quartz_text, L"Error: 0x", 9) != 0)
            text = quartz_text;
    }
    size_t insert = text.find(L"%1");
    if (insert != std::wstring::npos) text.replace(insert, 2, L"the file");
    TrimLineEnd(&text);
    return text;
}

}  // namespace

std::wstring DescribeResult(HRESULT hr)
{
    std::wstring text = Hex(static_cast<uint32_t>(hr));
    const NamedResult* named = nullptr;
    for (const NamedResult& candidate : kResultNames)
        if (candidate.code == static_cast<uint32_t>(hr)) named = &candidate;
    if (named) text += std::wstring(L" ") + named->name;
    std::wstring words = SystemText(hr);
    if (words.empty() && named) words = named->words;
    if (!words.empty()) text += L" (" + words + L")";
    return text;
}

std::wstring DescribeLastError(DWORD error) { return DescribeResult(HRESULT_FROM_WIN32(error)); }

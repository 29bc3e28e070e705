/*
 * Formatting of result codes and system errors for messages.
 */
#include "tool_error.h"

#include <errors.h>

#include <cwchar>

std::wstring Hex(uint32_t value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(value));
    return text;
}

namespace {

// Names of the codes a graph or the class factory most often answers here;
// the platform's own texts for them are missing under Wine.
struct NamedResult {
    uint32_t code;
    const wchar_t* name;
};
const NamedResult kResultNames[] = {
    {0x80040154, L"REGDB_E_CLASSNOTREG"},
    {0x80040111, L"CLASS_E_CLASSNOTAVAILABLE"},
    {0x80040200, L"VFW_E_INVALIDMEDIATYPE"},
    {0x80040207, L"VFW_E_NO_ACCEPTABLE_TYPES"},
    {0x80040217, L"VFW_E_CANNOT_CONNECT"},
    {0x80040218, L"VFW_E_CANNOT_RENDER"},
    {0x8004022A, L"VFW_E_TYPE_NOT_ACCEPTED"},
    {0x80040241, L"VFW_E_CANNOT_LOAD_SOURCE_FILTER"},
    {0x80040265, L"VFW_E_UNSUPPORTED_STREAM"},
    {0x80040240, L"VFW_E_UNKNOWN_FILE_TYPE"},
    {0x8000FFFF, L"E_UNEXPECTED"},
    {0x80004005, L"E_FAIL"},
};

void TrimLineEnd(std::wstring* text)
{
    while (!text->empty() && (text->back() == L'\n' || text->back() == L'\r' || text->back() == L' ')) text->pop_back();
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
        // DirectShow's own codes have their texts in quartz, not in the system table.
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
    for (const NamedResult& named : kResultNames)
        if (named.code == static_cast<uint32_t>(hr)) text += std::wstring(L" ") + named.name;
    std::wstring system_text = SystemText(hr);
    if (!system_text.empty()) text += L" (" + system_text + L")";
    return text;
}

std::wstring DescribeLastError(DWORD error) { return DescribeResult(HRESULT_FROM_WIN32(error)); }

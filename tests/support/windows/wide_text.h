/*
 * Conversions between the ANSI text the registry and the profile hold and the
 * wide text COM and the W functions use, in the system's ANSI code page.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_WIDE_TEXT_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_WIDE_TEXT_H

#include <windows.h>
#include <objbase.h>

#include <string>

namespace orvane_test {

inline std::wstring Wide(const std::string& text)
{
    std::wstring result(text.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], static_cast<int>(result.size()));
    result.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return result;
}

inline std::string Narrow(const std::wstring& text)
{
    std::string result(text.size() * 4 + 1, '\0');
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], static_cast<int>(result.size()), nullptr,
                                nullptr);
    result.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return result;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as the registry spells a GUID.
inline std::string GuidText(REFGUID guid)
{
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return Narrow(text);
}

}  // namespace orvane_test

#endif

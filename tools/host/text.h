/*
 * Wide text as orvane compares it: in lower case, and without the blanks
 * around it. Header-only.
 */
#ifndef ORVANE_TOOLS_HOST_TEXT_H
#define ORVANE_TOOLS_HOST_TEXT_H

#include <cwctype>
#include <string>

inline std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

inline std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return L"";
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

#endif

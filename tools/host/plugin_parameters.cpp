/*
 * The plug-in's parameters, see plugin_parameters.h.
 */
#include "tools/host/plugin_parameters.h"

#include "tools/host/run_guard.h"
#include "tools/host/text.h"
#include "tools/host/tool_error.h"

#include "core/freeframe.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cwchar>

namespace {

[[noreturn]] void ParameterError(const std::wstring& origin, const std::wstring& setting, const std::wstring& reason)
{
    throw ToolError(ExitCode::BadParameter, origin + L" '" + setting + L"': " + reason);
}

bool IsDecimalNumber(const std::wstring& text)
{
    // Plain decimal notation only: wcstod alone would also take "nan", "inf",
    // hex floats and leading blanks.
    if (text.empty()) return false;
    for (wchar_t c : text)
        if (!std::wcschr(L"0123456789.eE+-", c)) return false;
    return true;
}

bool IsWholeNumber(const std::wstring& text)
{
    return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

constexpr size_t kTextBytes = 16;  // names and display texts, not NUL-terminated

}  // namespace

ParameterSetting ParseParameter(const std::wstring& setting, const std::wstring& origin)
{
    // The last '=': a value never holds one, a name might.
    size_t equals = setting.rfind(L'=');
    if (equals == std::wstring::npos)
        ParameterError(origin, setting, L"expected INDEX=VALUE or NAME=VALUE, such as 0=0.5 or Amount=0.5");
    std::wstring key = setting.substr(0, equals);
    std::wstring value_text = setting.substr(equals + 1);

    ParameterSetting parsed;
    parsed.text = setting;
    parsed.origin = origin;
    if (IsWholeNumber(key)) {
        if (key.size() > 10) ParameterError(origin, setting, L"the index is too large");
        unsigned long long index = std::wcstoull(key.c_str(), nullptr, 10);
        if (index > 0xFFFFFFFFull) ParameterError(origin, setting, L"the index is too large");
        parsed.index = static_cast<DWORD>(index);
    } else {
        if (key.empty() || key.find_first_not_of(L' ') == std::wstring::npos)
            ParameterError(origin, setting, L"the parameter's index or name is missing");
        parsed.by_name = true;
        parsed.name = key;
    }

    wchar_t* end = nullptr;
    errno = 0;
    double value = IsDecimalNumber(value_text) ? std::wcstod(value_text.c_str(), &end) : NAN;
    if (!end || *end != L'\0' || errno == ERANGE || !std::isfinite(value))
        ParameterError(origin, setting, L"the value is not a number");
    if (value < 0.0 || value > 1.0) ParameterError(origin, setting, L"the value must lie in 0..1");
    parsed.value = value == 0.0 ? 0.0f : static_cast<float>(value);  // no -0
    return parsed;
}

bool PrintableText16(const char (&bytes)[16], std::wstring* text)
{
    text->clear();
    size_t length = 0;
    while (length < kTextBytes && bytes[length] != '\0') ++length;
    while (length > 0 && bytes[length - 1] == ' ') --length;
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    }
    int size = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
    if (size <= 0) return false;
    text->assign(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text->data(), size);
    return true;
}

std::wstring ParameterName(const char (&bytes)[16], DWORD index)
{
    std::wstring name;
    return PrintableText16(bytes, &name) ? name : L"(unnamed " + std::to_wstring(index) + L")";
}

std::vector<ParameterValue> ResolveParameters(const std::vector<ParameterSetting>& settings,
                                              const std::vector<ParameterInfo>& parameters)
{
    const DWORD count = static_cast<DWORD>(parameters.size());
    auto known = [&]() -> std::wstring {
        if (count == 0) return L"no parameters";
        if (count == 1) return L"only parameter 0";
        return L"parameters 0.." + std::to_wstring(count - 1);
    };
    std::vector<ParameterValue> values;
    for (const ParameterSetting& setting : settings) {
        ParameterValue value;
        value.value = setting.value;
        if (!setting.by_name) {
            if (setting.index >= count)
                throw ToolError(ExitCode::BadParameter, setting.origin + L" " + std::to_wstring(setting.index) +
                                                            L": the plug-in has " + known() +
                                                            L" (orvane params lists them)");
            value.index = setting.index;
        } else {
            const std::wstring wanted = Lower(Trimmed(setting.name));
            int matches = 0;
            std::wstring names;
            for (const ParameterInfo& info : parameters) {
                names += (names.empty() ? L"" : L", ") + info.name;
                if (Lower(Trimmed(info.name)) == wanted) {
                    value.index = info.index;
                    ++matches;
                }
            }
            if (matches == 0)
                throw ToolError(ExitCode::BadParameter,
                                setting.origin + L" '" + setting.text + L"': the plug-in has no parameter named '" + setting.name +
                                    L"' (" + (count ? L"its parameters: " + names : std::wstring(L"it has none")) + L")");
            if (matches > 1)
                throw ToolError(ExitCode::BadParameter, setting.origin + L" '" + setting.text + L"': " + std::to_wstring(matches) +
                                                            L" parameters are named '" + setting.name +
                                                            L"': give the index instead (orvane params lists them)");
        }
        for (const ParameterValue& earlier : values)
            if (earlier.index == value.index)
                throw ToolError(ExitCode::BadParameter,
                                setting.origin + L" '" + setting.text + L"': parameter " + std::to_wstring(value.index) +
                                    L" is already set");
        values.push_back(value);
    }
    return values;
}

void SetParameters(IPluginParams* filter, const std::vector<ParameterValue>& values, const std::wstring& origin)
{
    run_guard::PluginCall call(L"FF_SETPARAMETER");
    for (const ParameterValue& value : values)
        if (static_cast<uint32_t>(filter->SetParameter(value.index, value.value)) == FF_FAIL)
            throw ToolError(ExitCode::BadParameter,
                            origin + L" " + std::to_wstring(value.index) + L": the plug-in refused the value");
}

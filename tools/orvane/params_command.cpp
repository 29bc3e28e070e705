/*
 * orvane params --plugin FILE: loads the plug-in into an Orvane filter and
 * prints its parameters (index, name, default) as a table on stdout.
 */
#include "command_line.h"

#include "com_apartment.h"
#include "console.h"
#include "filter_factory.h"
#include "plugin_loading.h"
#include "plugin_parameters.h"

#include <cwchar>

void RunParams(const ParamsOptions& options)
{
    PluginFile plugin = ResolvePluginFile(options.plugin);
    ComApartment com;
    FilterFactory factory;
    Microsoft::WRL::ComPtr<IPluginParams> filter = CreateFilterWithPlugin(factory, plugin);
    std::vector<ParameterInfo> parameters = ReadParameters(filter.Get());

    std::wstring table = L"index  name              default\n";
    for (const ParameterInfo& parameter : parameters) {
        wchar_t value[32] = L"-";
        if (parameter.has_default) std::swprintf(value, 32, L"%g", static_cast<double>(parameter.default_value));
        wchar_t line[96];
        std::swprintf(line, 96, L"%5lu  %-16ls  %ls\n", static_cast<unsigned long>(parameter.index),
                      parameter.name.c_str(), value);
        table += line;
    }
    if (parameters.empty()) table += L"(no parameters)\n";
    Write(OutputStream::Out, table);
}

/*
 * The classes the module serves, in the order that class lookup,
 * registration and unregistration walk them.
 */
#include "kit/class_factory.h"
#include "filter/plugin_host_filter.h"
#include "module/setup_data.h"
#include "page/plugin_path_page.h"

CFactoryTemplate g_Templates[] = {
    {L"Orvane Filter", &CLSID_PluginHostFilter, CPluginHostFilter::CreateInstance, nullptr, &g_FilterSetup},
    {L"Orvane Filter Properties", &CLSID_PluginPathPage, CPluginPathPage::CreateInstance, nullptr, nullptr},
};

int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

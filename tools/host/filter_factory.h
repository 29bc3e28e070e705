/*
 * Creates Orvane filter objects the way a host application finds them: from
 * the registered class (CoCreateInstance of CLSID_PluginHostFilter) or, when
 * that fails, from Orvane.ax beside orvane.exe through its DllGetClassObject.
 * The module loaded that way stays loaded while the factory lives and is
 * freed only when it says it may be (DllCanUnloadNow), so the factory must
 * outlive every object it made.
 *
 * Also ComApartment, the COM initialisation every command runs in.
 */
#ifndef ORVANE_TOOLS_HOST_FILTER_FACTORY_H
#define ORVANE_TOOLS_HOST_FILTER_FACTORY_H

#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <orvane.h>

#include <string>

// COM initialised on the main thread for the scope of a command: a
// single-threaded apartment, as ordinary DirectShow applications use.
class ComApartment {
public:
    ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() { CoUninitialize(); }
};

class FilterFactory {
public:
    FilterFactory() = default;
    FilterFactory(const FilterFactory&) = delete;
    FilterFactory& operator=(const FilterFactory&) = delete;
    ~FilterFactory();

    // A new filter object; ToolError(FilterUnavailable) saying why neither way worked.
    Microsoft::WRL::ComPtr<IBaseFilter> Create();
    // The filter's IPluginParams; ToolError(FilterUnavailable) when it has none.
    static Microsoft::WRL::ComPtr<IPluginParams> PluginParamsOf(IBaseFilter* filter);

    // When the filter came from Orvane.ax beside the program, its property
    // page's class is offered to this process (CoRegisterClassObject) for
    // the factory's lifetime, so a property frame can create the page
    // without the module being registered. Nothing otherwise.
    void OfferPropertyPage();

private:
    // The class factory of Orvane.ax beside the program; empty with the reason in *why.
    Microsoft::WRL::ComPtr<IClassFactory> LocalFactory(std::wstring* why);

    HMODULE m_module = nullptr;
    Microsoft::WRL::ComPtr<IClassFactory> m_pLocalFactory;
    bool m_local = false;           // the filters came from m_pLocalFactory
    DWORD m_dwPageRegistration = 0;  // CoRegisterClassObject's cookie, 0 for none
};

#endif

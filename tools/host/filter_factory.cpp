/*
 * Creation of the Orvane filter, see filter_factory.h.
 */
#include "tools/host/filter_factory.h"

#include "tools/host/paths.h"
#include "tools/host/tool_error.h"

#include <orvane.h>

using Microsoft::WRL::ComPtr;

namespace {

// Creates the Orvane filter, from its COM registration if that works and otherwise straight from
// the Orvane.ax in the program's folder. Create tries CoCreateInstance first, then LocalFactory,
// which loads the module and caches its class factory. Success on that second path sets m_local,
// which OfferPropertyPage requires, so it does nothing unless Create ran before it. The destructor
// undoes this in reverse and unloads the module only when the module agrees.
typedef HRESULT(STDAPICALLTYPE* DllGetClassObjectProc)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* DllCanUnloadNowProc)();

std::wstring ModuleBesideProgram() { return ProgramFolder() + L"Orvane.ax"; }

// Null when the module lacks the export.
template <typename Proc>
Proc Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// A thread already in a single-threaded apartment passes, as S_FALSE is a success code; one
// already in the multithreaded apartment fails here.
ComApartment::ComApartment()
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) throw ToolError(ExitCode::Failed, L"COM does not start: " + DescribeResult(hr));
}

// The page registration and the cached factory are references into the module, so both go before
// it is asked whether it can unload. If objects of it are still alive, it stays loaded, because
// freeing it would leave them pointing at unmapped code.
FilterFactory::~FilterFactory()
{
    if (m_dwPageRegistration) CoRevokeClassObject(m_dwPageRegistration);
    m_pLocalFactory.Reset();
    if (!m_module) return;
    auto can_unload = Export<DllCanUnloadNowProc>(m_module, "DllCanUnloadNow");
    if (can_unload && can_unload() == S_OK) FreeLibrary(m_module);
}

ComPtr<IClassFactory> FilterFactory::LocalFactory(std::wstring* why)
{
    if (m_pLocalFactory) return m_pLocalFactory;
    const std::wstring path = ModuleBesideProgram();
    // Checked separately so that a missing file is told apart from one that is there but doesn't
    // load, for instance for want of a DLL it links against.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *why = path + L" does not exist";
        return nullptr;
    }
    // The module handle is kept even if a later step fails, so another call doesn't load it twice
    // and the destructor can still release it.
    if (!m_module) {
        // Its own folder first, so what it links against is found beside it.
        m_module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!m_module) {
            *why = path + L" does not load: " + DescribeLastError(GetLastError());
            return nullptr;
        }
    }
    auto get_class_object = Export<DllGetClassObjectProc>(m_module, "DllGetClassObject");
    if (!get_class_object) {
        *why = path + L" has no DllGetClassObject";
        return nullptr;
    }
    HRESULT hr = get_class_object(CLSID_PluginHostFilter, IID_IClassFactory,
                                  reinterpret_cast<void**>(m_pLocalFactory.ReleaseAndGetAddressOf()));
    // A success code with a null factory counts as failure too, and the reset keeps the cache
    // empty so that the next call tries again.
    if (FAILED(hr) || !m_pLocalFactory) {
        m_pLocalFactory.Reset();
        *why = path + L" gave no class factory: " + DescribeResult(hr);
        return nullptr;
    }
    return m_pLocalFactory;
}

// The result holds its own reference to the filter, and is never null, since failure throws.
ComPtr<IPluginParams> FilterFactory::PluginParamsOf(IBaseFilter* filter)
{
    ComPtr<IPluginParams> params;
    HRESULT hr = filter->QueryInterface(IID_IPluginParams, reinterpret_cast<void**>(params.GetAddressOf()));
    if (FAILED(hr))
        throw ToolError(ExitCode::FilterUnavailable, L"the Orvane filter has no IPluginParams: " + DescribeResult(hr));
    return params;
}

ComPtr<IBaseFilter> FilterFactory::Create()
{
    ComPtr<IBaseFilter> filter;
    HRESULT registered = CoCreateInstance(CLSID_PluginHostFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                          reinterpret_cast<void**>(filter.GetAddressOf()));
    if (SUCCEEDED(registered) && filter) return filter;

    // Both reasons end up in the final error: the result of the registered class and why the local
    // module failed.
    std::wstring why;
    ComPtr<IClassFactory> factory = LocalFactory(&why);
    if (factory) {
        HRESULT hr = factory->CreateInstance(nullptr, IID_IBaseFilter,
                                             reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
        // Stays false when the registered class was used, as the early return above skips this.
        m_local = SUCCEEDED(hr) && filter;
        if (m_local) return filter;
        why = L"its class factory failed: " + DescribeResult(hr);
    }
    throw ToolError(ExitCode::FilterUnavailable,
                    L"the Orvane filter is not available: creating the registered class gave " +
                        DescribeResult(registered) + L", and " + why);
}

void FilterFactory::OfferPropertyPage()
{
    // m_local implies that LocalFactory found DllGetClassObject in this module, so the export
    // below needs no null check. A registration already made is not repeated.
    if (!m_local || m_dwPageRegistration) return;
    auto get_class_object = Export<DllGetClassObjectProc>(m_module, "DllGetClassObject");
    ComPtr<IClassFactory> page_factory;
    // The page is optional: without its factory the filter still works, so the failure is not
    // reported.
    if (FAILED(get_class_object(CLSID_PluginPathPage, IID_IClassFactory,
                                reinterpret_cast<void**>(page_factory.GetAddressOf()))))
        return;
    // A registered page class wins: the registration is looked at first.
    CoRegisterClassObject(CLSID_PluginPathPage, page_factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &m_dwPageRegistration);
}

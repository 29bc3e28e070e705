// ComServerModule: see com_server_module.h.
#include "com_server_module.h"

#include <gtest/gtest.h>

namespace orvane_test {

namespace {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* NoArgumentFn)();

template <class Fn>
Fn As(FARPROC proc)
{
    // A null export stays null through both casts, and the callers test for that before calling.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

}  // namespace

ComServerModule::ComServerModule(const std::string& path) : m_path(path), m_module(LoadLibraryA(path.c_str()))
{
    // ADD_FAILURE does not stop the test, so the object still comes into being with a null handle,
    // and each later Export call fails in turn.
    if (!m_module) ADD_FAILURE() << "cannot load " << path << ": error " << GetLastError();
}

ComServerModule::~ComServerModule()
{
    // Unloading can take the module's code away, so objects created from it must be released
    // before this object goes.
    if (m_module) FreeLibrary(m_module);
}

FARPROC ComServerModule::Export(const char* name) const
{
    FARPROC proc = m_module ? GetProcAddress(m_module, name) : nullptr;
    if (!proc) ADD_FAILURE() << m_path << " lacks " << name;
    return proc;
}

HRESULT ComServerModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const
{
    auto fn = As<GetClassObjectFn>(Export("DllGetClassObject"));
    return fn ? fn(clsid, riid, ppv) : E_FAIL;
}

HRESULT ComServerModule::CanUnloadNow() const
{
    auto fn = As<NoArgumentFn>(Export("DllCanUnloadNow"));
    return fn ? fn() : E_FAIL;
}

HRESULT ComServerModule::RegisterServer() const
{
    auto fn = As<NoArgumentFn>(Export("DllRegisterServer"));
    return fn ? fn() : E_FAIL;
}

HRESULT ComServerModule::UnregisterServer() const
{
    auto fn = As<NoArgumentFn>(Export("DllUnregisterServer"));
    return fn ? fn() : E_FAIL;
}

// Asks the module's own class factory directly, so the class need not be registered. The pointer
// returned is the riid interface, although typed as IUnknown, and carries a reference the caller
// must release.
IUnknown* ComServerModule::Create(REFCLSID clsid, REFIID riid, HRESULT* phr) const
{
    IClassFactory* factory = nullptr;
    *phr = GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(*phr)) return nullptr;
    IUnknown* object = nullptr;
    *phr = factory->CreateInstance(nullptr, riid, reinterpret_cast<void**>(&object));
    // The factory is needed for this one call only, so it is released whether or not
    // CreateInstance succeeded.
    factory->Release();
    return object;
}

}  // namespace orvane_test

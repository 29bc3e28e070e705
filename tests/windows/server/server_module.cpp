// ServerModule: the server test module, loaded and unloaded around a test.
#include "server_module.h"

#include <gtest/gtest.h>

#include "test_paths.h"

namespace {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* NoArgumentFn)();

template <class Fn>
Fn As(FARPROC proc)
{
    // The step through void* keeps compilers from warning about a cast between unlike function
    // pointer types.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

}  // namespace

std::string ServerModule::Path()
{
    return orvane_test::ModulePath("server_test_module");
}

// A failed load or a missing probe export is recorded as a test failure, not thrown. The object
// then still exists with a null m_probe, so Probe() may be called only after both steps succeeded.
ServerModule::ServerModule() : m_module(LoadLibraryA(Path().c_str())), m_probe(nullptr)
{
    if (!m_module) {
        ADD_FAILURE() << "cannot load " << Path() << ": error " << GetLastError();
        return;
    }
    auto probeState = As<ServerTestProbeStateFn>(Export("ServerTestProbeState"));
    if (probeState) m_probe = probeState();
}

ServerModule::~ServerModule()
{
    if (m_module) FreeLibrary(m_module);
}

FARPROC ServerModule::Export(const char* name) const
{
    // With no module loaded this yields null without calling GetProcAddress, so every later call
    // through Export records a failure of its own.
    FARPROC proc = m_module ? GetProcAddress(m_module, name) : nullptr;
    if (!proc) ADD_FAILURE() << "server test module lacks " << name;
    return proc;
}

HRESULT ServerModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const
{
    auto fn = As<GetClassObjectFn>(Export("DllGetClassObject"));
    // E_FAIL stands for a missing export, which Export has already recorded as a test failure.
    return fn ? fn(clsid, riid, ppv) : E_FAIL;
}

HRESULT ServerModule::CanUnloadNow() const
{
    auto fn = As<NoArgumentFn>(Export("DllCanUnloadNow"));
    return fn ? fn() : E_FAIL;
}

HRESULT ServerModule::RegisterServer() const
{
    auto fn = As<NoArgumentFn>(Export("DllRegisterServer"));
    return fn ? fn() : E_FAIL;
}

HRESULT ServerModule::UnregisterServer() const
{
    auto fn = As<NoArgumentFn>(Export("DllUnregisterServer"));
    return fn ? fn() : E_FAIL;
}

IUnknown* ServerModule::Create(REFCLSID clsid, REFIID riid, HRESULT* phr) const
{
    IClassFactory* factory = nullptr;
    *phr = GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(*phr)) return nullptr;
    IUnknown* object = nullptr;
    *phr = factory->CreateInstance(nullptr, riid, reinterpret_cast<void**>(&object));
    // The factory is released whether or not CreateInstance succeeded. The returned pointer is the
    // riid interface, merely typed as IUnknown, and its reference belongs to the caller.
    factory->Release();
    return object;
}

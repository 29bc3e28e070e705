/*
 * An in-process COM server module loaded into the test process with
 * LoadLibraryA, its four exports at hand, unloaded again when the object goes.
 *
 *   ComServerModule module(path);
 *   ASSERT_TRUE(module.Handle());
 *   IClassFactory* factory = nullptr;
 *   EXPECT_HR(S_OK, module.GetClassObject(clsid, IID_IClassFactory, (void**)&factory));
 *   EXPECT_HR(S_FALSE, module.CanUnloadNow());
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_COM_SERVER_MODULE_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_COM_SERVER_MODULE_H

#include <windows.h>
#include <unknwn.h>

#include <string>

namespace orvane_test {

class ComServerModule {
public:
    // Loads the module; a test failure when it does not load.
    explicit ComServerModule(const std::string& path);
    ~ComServerModule();
    ComServerModule(const ComServerModule&) = delete;
    ComServerModule& operator=(const ComServerModule&) = delete;

    HMODULE Handle() const { return m_module; }

    // The exports; E_FAIL (with a test failure) when one is missing.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const;
    HRESULT CanUnloadNow() const;
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

    // A new object of the class through its factory, or null (with the result in *phr).
    IUnknown* Create(REFCLSID clsid, REFIID riid, HRESULT* phr) const;

protected:
    // An export by name; null with a test failure when missing.
    FARPROC Export(const char* name) const;

private:
    std::string m_path;
    HMODULE m_module;
};

}  // namespace orvane_test

#endif

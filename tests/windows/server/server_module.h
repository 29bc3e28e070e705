/*
 * The server test module loaded into the test process with LoadLibraryA, with
 * its exports and probe at hand. Unloaded at the end of the test.
 */
#ifndef ORVANE_TESTS_WINDOWS_SERVER_SERVER_MODULE_H
#define ORVANE_TESTS_WINDOWS_SERVER_SERVER_MODULE_H

#include <windows.h>

#include <string>

#include "server_test_probe.h"

class ServerModule {
public:
    ServerModule();
    ~ServerModule();
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;

    static std::string Path();

    HMODULE Handle() const { return m_module; }
    ServerTestProbe& Probe() const { return *m_probe; }

    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const;
    HRESULT CanUnloadNow() const;
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

    // A new object of the class through its factory, or null (with the result in *phr).
    IUnknown* Create(REFCLSID clsid, REFIID riid, HRESULT* phr) const;

private:
    FARPROC Export(const char* name) const;

    HMODULE m_module;
    ServerTestProbe* m_probe;
};

#endif

/*
 * The server test module: a COM in-process server built on the kit, serving
 * a trivial object (with filter setup data naming two pins) and a trivial
 * property page, so the tests exercise the kit's factories, registration and
 * page protocol through the real loader, registry, filter mapper and dialogs.
 * A probe record (server_test_probe.h) steers it and records what happened.
 */
#include <windows.h>
#include <uuids.h>

#include <cstring>
#include <new>

#include "kit/class_factory.h"
#include "kit/dll_entry.h"
#include "kit/property_page.h"
#include "kit/registration.h"
#include "server_test_probe.h"

namespace {

ServerTestProbe g_probe = {};

class CServerTestObject : public CUnknown {
public:
    explicit CServerTestObject(LPUNKNOWN pUnk) : CUnknown(nullptr, pUnk) { ++g_probe.objectsConstructed; }
    ~CServerTestObject() override { ++g_probe.objectsDestroyed; }

    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
    {
        *phr = g_probe.createResult;
        if (g_probe.createReturnsNull) return nullptr;
        return new (std::nothrow) CServerTestObject(pUnk);
    }

    // Records the module's state as DllInitClasses finds it, and every call.
    static void CALLBACK InitRoutine(BOOL bLoading, const CLSID* rclsid)
    {
        if (bLoading) {
            g_probe.hInstAtInit = g_hInst;
            g_probe.platformAtInit = g_amPlatform;
        }
        char log[512] = "";
        GetEnvironmentVariableA(SERVER_TEST_INIT_LOG, log, sizeof log);
        WCHAR wide[40];
        StringFromGUID2(*rclsid, wide, 40);
        char entry[48] = {bLoading ? '+' : '-'};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, entry + 1, sizeof entry - 1, nullptr, nullptr);
        if (std::strlen(log) + std::strlen(entry) < sizeof log) std::strcat(log, entry);
        SetEnvironmentVariableA(SERVER_TEST_INIT_LOG, log);
    }
};

// A page as a real one is written: it holds the object it edits, and an edit
// command makes it dirty and tells the site.
class CServerTestPage : public CBasePropertyPage {
public:
    explicit CServerTestPage(LPUNKNOWN pUnk)
        : CBasePropertyPage(nullptr, pUnk, g_probe.pageDialogId, g_probe.pageTitleId)
    {
    }
    ~CServerTestPage() override { ++g_probe.pagesDestroyed; }

    static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
    {
        CUnknown* page = new (std::nothrow) CServerTestPage(pUnk);
        if (!page) *phr = E_OUTOFMEMORY;
        return page;
    }

    HRESULT OnConnect(IUnknown* pUnknown) override
    {
        ++g_probe.connects;
        if (g_probe.connectedObject) g_probe.connectedObject->Release();
        g_probe.connectedObject = pUnknown;
        pUnknown->AddRef();
        return g_probe.connectResult;
    }
    HRESULT OnDisconnect() override
    {
        ++g_probe.disconnects;
        if (g_probe.connectedObject) g_probe.connectedObject->Release();
        g_probe.connectedObject = nullptr;
        return g_probe.disconnectResult;
    }
    HRESULT OnActivate() override
    {
        ++g_probe.activates;
        g_probe.dlgAtActivate = m_Dlg;
        g_probe.visibleAtActivate = IsWindowVisible(m_Dlg);
        return E_FAIL;  // ignored by the base class
    }
    HRESULT OnDeactivate() override
    {
        ++g_probe.deactivates;
        g_probe.dialogAliveAtDeactivate = IsWindow(m_Dlg);
        return E_FAIL;  // ignored by the base class
    }
    HRESULT OnApplyChanges() override
    {
        ++g_probe.applies;
        g_probe.dlgAtApply = m_Dlg;
        return g_probe.applyResult;
    }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (g_probe.messages++ == 0) g_probe.firstMessage = uMsg;
        if (uMsg != WM_COMMAND || LOWORD(wParam) != IDC_SERVER_TEST_EDITED) {
            return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
        }
        m_bDirty = TRUE;
        if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
        return TRUE;
    }
};

const AMOVIESETUP_MEDIATYPE g_PinType = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};

AMOVIESETUP_PIN g_Pins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &g_PinType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &g_PinType},
};

// Not const: a test may break it through the probe.
AMOVIESETUP_FILTER g_ObjectSetup = {&CLSID_ServerTestObject, SERVER_TEST_OBJECT_NAME, SERVER_TEST_MERIT, 2, g_Pins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {SERVER_TEST_OBJECT_NAME, &CLSID_ServerTestObject, CServerTestObject::CreateInstance,
     CServerTestObject::InitRoutine, &g_ObjectSetup},
    {SERVER_TEST_PAGE_NAME, &CLSID_ServerTestPage, CServerTestPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

extern "C" ServerTestProbe* WINAPI ServerTestProbeState()
{
    return &g_probe;
}

STDAPI DllRegisterServer()
{
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer()
{
    return AMovieDllRegisterServer2(FALSE);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_probe.filterSetup = &g_ObjectSetup;
        g_probe.pageDialogId = IDD_SERVER_TEST_PAGE;
        g_probe.pageTitleId = IDS_SERVER_TEST_TITLE;
    }
    return DllEntryPoint(hInstance, dwReason, pv);
}

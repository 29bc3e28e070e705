/*
 * What the server test module and the tests that load it share: the two
 * class identifiers it serves, its resource ids, and the probe, a record in
 * the module through which a test steers its creation function and property
 * page and reads what the kit did to them.
 */
#ifndef ORVANE_TESTS_WINDOWS_KIT_SERVER_SERVER_TEST_PROBE_H
#define ORVANE_TESTS_WINDOWS_KIT_SERVER_SERVER_TEST_PROBE_H

#include <windows.h>

#define IDD_SERVER_TEST_PAGE 101
#define IDC_SERVER_TEST_EDIT 1005
// The command the test page takes for a user's edit (the edit box sends
// commands of its own when shown and focused).
#define IDC_SERVER_TEST_EDITED 1006
#define IDS_SERVER_TEST_TITLE 1015

#ifndef RC_INVOKED

#include <strmif.h>

#include "kit/setup_data.h"

// {6BD17D6B-FDCD-4178-A408-55CB4FD96020}: a plain CUnknown with filter setup data.
static const CLSID CLSID_ServerTestObject = {
    0x6bd17d6b, 0xfdcd, 0x4178, {0xa4, 0x08, 0x55, 0xcb, 0x4f, 0xd9, 0x60, 0x20}};
// {914D12F5-7E67-4ADC-B1E0-64FA1F525B33}: a property page, a COM class only.
static const CLSID CLSID_ServerTestPage = {
    0x914d12f5, 0x7e67, 0x4adc, {0xb1, 0xe0, 0x64, 0xfa, 0x1f, 0x52, 0x5b, 0x33}};

#define SERVER_TEST_OBJECT_NAME L"Server Test Object"
#define SERVER_TEST_PAGE_NAME L"Server Test Page"
#define SERVER_TEST_TITLE "Server Test Title"
#define SERVER_TEST_MERIT 0x00200000  // MERIT_DO_NOT_USE

// Environment variable the init routine appends "+{clsid}" (attach) or
// "-{clsid}" (detach) to, so a test can read it after FreeLibrary.
#define SERVER_TEST_INIT_LOG "SERVER_TEST_INIT_LOG"

struct ServerTestProbe {
    // Module entry, seen by the object's init routine.
    HINSTANCE hInstAtInit;
    DWORD platformAtInit;

    // The object's creation function: stores createResult through phr, and
    // returns no object when createReturnsNull is set.
    HRESULT createResult;
    BOOL createReturnsNull;
    LONG objectsConstructed;
    LONG objectsDestroyed;

    // The filter setup record the module registers, for tests that break it.
    AMOVIESETUP_FILTER* filterSetup;

    // Resource ids the next page is built with.
    int pageDialogId;
    int pageTitleId;

    // What the page's hooks answer.
    HRESULT connectResult;
    HRESULT disconnectResult;
    HRESULT applyResult;

    // What the page's hooks saw.
    LONG connects, disconnects, activates, deactivates, applies;
    IUnknown* connectedObject;  // one reference held from OnConnect to OnDisconnect
    HWND dlgAtActivate;
    BOOL visibleAtActivate;
    BOOL dialogAliveAtDeactivate;
    HWND dlgAtApply;
    UINT firstMessage;  // the first message OnReceiveMessage received
    LONG messages;      // how many it received
    LONG pagesDestroyed;
};

// Exported at ordinal 5.
typedef ServerTestProbe*(WINAPI* ServerTestProbeStateFn)();

#endif  // RC_INVOKED
#endif

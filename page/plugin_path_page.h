/*
 * CPluginPathPage: the filter's property page. One edit box shows the plug-in
 * path; Apply hands the edited text to the filter through IPluginPath, the
 * only interface of the filter the page uses. The page keeps no setting of
 * its own: the filter remembers the path.
 *
 * Threading: no lock. The frame calls every method, and the dialog procedure
 * runs, on the thread that created the page's dialog.
 */
#ifndef ORVANE_PAGE_PLUGIN_PATH_PAGE_H
#define ORVANE_PAGE_PLUGIN_PATH_PAGE_H

#include <windows.h>

#include "kit/property_page.h"
#include "orvane.h"

class CPluginPathPage : public CBasePropertyPage {
public:
    // The class factory's creation function: a new page, or null with
    // E_OUTOFMEMORY through phr.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    CPluginPathPage(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    // Reads the edit box into m_szPath, cut to fit the record with its NUL.
    void ReadPathFromDialog();
    // The page's dialog exists: between Activate and Deactivate.
    bool DialogExists() const;

    BOOL m_bReady;
    IPluginPath* m_pPluginPath;
    PluginPath m_szPath;
};

#endif

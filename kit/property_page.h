/*
 * CBasePropertyPage: IPropertyPage over one dialog resource of the module,
 * for a page that edits a single object. A derived page overrides the six
 * hooks below; the base class creates and destroys the dialog, routes its
 * messages to OnReceiveMessage, keeps the dirty flag and the page site, and
 * answers the frame's questions about title and size.
 *
 * Threading: no lock. A property frame calls every method, and the dialog
 * procedure runs, on the thread that created the page's dialog.
 */
#ifndef ORVANE_KIT_PROPERTY_PAGE_H
#define ORVANE_KIT_PROPERTY_PAGE_H

#include <windows.h>
#include <ocidl.h>

#include "kit/com_object.h"

// Size in pixels of dialog iResourceID of the module (g_hInst), created hidden
// under the desktop window with pDlgProc and lParam, then destroyed again.
// FALSE when the dialog cannot be created.
BOOL WINAPI GetDialogSize(int iResourceID, DLGPROC pDlgProc, LPARAM lParam, SIZE* pResult);

class CBasePropertyPage : public IPropertyPage, public CUnknown {
public:
    // DialogId: the page's dialog resource; TitleId: the string resource of its title.
    CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId);

    // Hooks for the derived page, in this order after the IPropertyPage slots.
    // All optional; the defaults succeed and do nothing.

    // SetObjects(1, ...): the object to edit. The page counts as connected even
    // when this fails; the result goes back to the frame.
    virtual HRESULT OnConnect(IUnknown* pUnknown);
    // SetObjects(0, ...) and the last Release: let go of the object.
    virtual HRESULT OnDisconnect();
    // The dialog exists (m_Dlg set) and is not shown yet. Result ignored.
    virtual HRESULT OnActivate();
    // The dialog still exists and is about to be destroyed. Result ignored.
    virtual HRESULT OnDeactivate();
    // Apply on a dirty page; success clears m_bDirty. The dialog may be gone.
    virtual HRESULT OnApplyChanges();
    // Every message of the page's dialog from WM_INITDIALOG on; the result is
    // the dialog procedure's. The default answers TRUE to WM_INITDIALOG (the
    // system sets the focus) and FALSE otherwise.
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN

    // IUnknown and IPropertyPage, nothing else.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The last release lets go of the site and the object before destruction.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    STDMETHODIMP SetPageSite(LPPROPERTYPAGESITE pPageSite) override;
    STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
    STDMETHODIMP SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) override;
    STDMETHODIMP Show(UINT nCmdShow) override;
    STDMETHODIMP Move(LPCRECT prect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCWSTR lpszHelpDir) override;
    STDMETHODIMP TranslateAccelerator(LPMSG lpMsg) override;

protected:
    HWND m_hwnd;                     // the dialog while the page is active, else null
    HWND m_Dlg;                      // set at WM_INITDIALOG; NOT cleared when the dialog goes
    LPPROPERTYPAGESITE m_pPageSite;  // one counted reference, or null
    BOOL m_bDirty;
    BOOL m_bObjectSet;               // connected: SetObjects(1, ...) came last

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    const int m_DialogId;
    const int m_TitleId;
};

#endif

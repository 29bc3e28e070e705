/*
 * CBasePropertyPage: the IPropertyPage protocol, the page's dialog and its
 * dialog procedure, and GetDialogSize.
 */
#include "kit/property_page.h"

#include <cstring>

#include "kit/dll_entry.h"

namespace {

// Frames lay out pages of an unknown size at this size.
const SIZE kDefaultPageSize = {340, 150};

}  // namespace

BOOL WINAPI GetDialogSize(int iResourceID, DLGPROC pDlgProc, LPARAM lParam, SIZE* pResult)
{
    if (!pResult) return FALSE;
    HWND hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(iResourceID), GetDesktopWindow(), pDlgProc, lParam);
    if (!hwnd) return FALSE;
    RECT rc;
    GetWindowRect(hwnd, &rc);
    pResult->cx = rc.right - rc.left;
    pResult->cy = rc.bottom - rc.top;
    DestroyWindow(hwnd);
    return TRUE;
}

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk),
      m_hwnd(nullptr),
      m_Dlg(nullptr),
      m_pPageSite(nullptr),
      m_bDirty(FALSE),
      m_bObjectSet(FALSE),
      m_DialogId(DialogId),
      m_TitleId(TitleId)
{
}

CBasePropertyPage::~CBasePropertyPage()
{
    // A frame that lets go of an active page leaves its dialog behind; no
    // later message may reach the page through it.
    if (m_hwnd) {
        SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
        DestroyWindow(m_hwnd);
    }
}

HRESULT CBasePropertyPage::OnConnect(IUnknown*) { return S_OK; }
HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }
HRESULT CBasePropertyPage::OnActivate() { return S_OK; }
HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }
HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT uMsg, WPARAM, LPARAM)
{
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePropertyPage::NonDelegatingRelease()
{
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref > 0) return static_cast<ULONG>(ref);
    // Keep the object alive through the hooks below, which may AddRef and
    // Release it in pairs.
    m_cRef++;
    SetPageSite(nullptr);
    SetObjects(0, nullptr);  // E_UNEXPECTED from a page already disconnected is fine here
    delete this;
    return 0;
}

STDMETHODIMP CBasePropertyPage::SetPageSite(LPPROPERTYPAGESITE pPageSite)
{
    if (pPageSite) {
        if (m_pPageSite) return E_UNEXPECTED;
        m_pPageSite = pPageSite;
        m_pPageSite->AddRef();
    } else {
        if (!m_pPageSite) return E_UNEXPECTED;
        m_pPageSite->Release();
        m_pPageSite = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk)
{
    if (cObjects == 1) {
        if (!ppUnk || !*ppUnk) return E_POINTER;
        m_bObjectSet = TRUE;
        return OnConnect(*ppUnk);
    }
    if (cObjects == 0) {
        m_bObjectSet = FALSE;
        return OnDisconnect();
    }
    return E_UNEXPECTED;  // one page edits one object
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL)
{
    if (!prect) return E_POINTER;
    if (!m_bObjectSet || m_hwnd) return E_UNEXPECTED;

    // The dialog procedure sets m_Dlg at WM_INITDIALOG, inside this call.
    m_hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), hwndParent, DialogProc,
                                reinterpret_cast<LPARAM>(this));
    if (!m_hwnd) return E_OUTOFMEMORY;

    OnActivate();
    Move(prect);
    return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate()
{
    if (!m_hwnd) return E_UNEXPECTED;
    OnDeactivate();
    if (!DestroyWindow(m_hwnd)) return E_FAIL;  // still active: the dialog lives on
    m_hwnd = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(LPPROPPAGEINFO pPageInfo)
{
    if (!pPageInfo) return E_POINTER;

    // With a length of 0, LoadStringW hands out the resource text itself,
    // which is not NUL-terminated; a missing string gives an empty title.
    const WCHAR* pText = nullptr;
    int length = LoadStringW(g_hInst, m_TitleId, reinterpret_cast<LPWSTR>(&pText), 0);
    if (length < 0 || !pText) length = 0;

    SIZE size;
    if (!GetDialogSize(m_DialogId, DialogProc, 0, &size)) size = kDefaultPageSize;

    const size_t bytes = (static_cast<size_t>(length) + 1) * sizeof(WCHAR);
    LPOLESTR pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!pszTitle) return E_OUTOFMEMORY;
    if (length) std::memcpy(pszTitle, pText, bytes - sizeof(WCHAR));
    pszTitle[length] = L'\0';

    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszTitle = pszTitle;
    pPageInfo->size = size;
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow)
{
    if (!m_hwnd) return E_UNEXPECTED;
    if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) return E_INVALIDARG;
    ShowWindow(m_hwnd, static_cast<int>(nCmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect)
{
    if (!prect) return E_POINTER;
    if (!m_hwnd) return E_UNEXPECTED;
    MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty()
{
    return m_bDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePropertyPage::Apply()
{
    if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
    if (!m_bDirty) return S_OK;
    HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr)) m_bDirty = FALSE;
    return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCWSTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(LPMSG)
{
    return E_NOTIMPL;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CBasePropertyPage* pPage;
    if (uMsg == WM_INITDIALOG) {
        // The creation parameter: the page, or null for GetDialogSize's dialog.
        pPage = reinterpret_cast<CBasePropertyPage*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        if (!pPage) return TRUE;
        pPage->m_Dlg = hwnd;
    } else {
        // Null before WM_INITDIALOG (WM_SETFONT comes first) and for the measuring dialog.
        pPage = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        if (!pPage) return FALSE;
    }
    return pPage->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

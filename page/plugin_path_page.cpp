/*
 * CPluginPathPage: reads the filter's path when connected, shows it when
 * activated, marks itself dirty on any command from its dialog once the box
 * is filled, and sends the box's text when applied.
 */
#include "page/plugin_path_page.h"

#include <cstring>
#include <new>

#include "page/page_resources.h"

CUnknown* WINAPI CPluginPathPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CUnknown* page = new (std::nothrow) CPluginPathPage(pUnk, phr);
    if (!page && phr) *phr = E_OUTOFMEMORY;
    return page;
}

CPluginPathPage::CPluginPathPage(LPUNKNOWN pUnk, HRESULT*)
    : CBasePropertyPage(nullptr, pUnk, IDD_PLUGIN_PATH_PAGE, IDS_PAGE_TITLE),
      m_bReady(FALSE),
      m_pPluginPath(nullptr)
{
    std::memset(m_szPath.szPath, 0, sizeof m_szPath.szPath);
}

HRESULT CPluginPathPage::OnConnect(IUnknown* pUnknown)
{
    // A second connection without a disconnection in between lets go of the first object.
    if (m_pPluginPath) {
        m_pPluginPath->Release();
        m_pPluginPath = nullptr;
    }
    IPluginPath* pluginPath = nullptr;
    if (!pUnknown || FAILED(pUnknown->QueryInterface(IID_IPluginPath, reinterpret_cast<void**>(&pluginPath))) ||
        !pluginPath)
        return E_NOINTERFACE;
    m_pPluginPath = pluginPath;
    m_pPluginPath->GetPluginPath(m_szPath.szPath);
    // Whatever the filter handed out, keep a terminator.
    m_szPath.szPath[sizeof m_szPath.szPath - 1] = '\0';
    m_bReady = FALSE;
    return S_OK;
}

HRESULT CPluginPathPage::OnDisconnect()
{
    if (!m_pPluginPath) return E_UNEXPECTED;
    m_pPluginPath->Release();
    m_pPluginPath = nullptr;
    return S_OK;
}

HRESULT CPluginPathPage::OnActivate()
{
    char text[sizeof m_szPath.szPath];
    std::memcpy(text, m_szPath.szPath, sizeof text);
    text[sizeof text - 1] = '\0';
    // The box sends change notifications while it is filled; m_bReady is
    // still FALSE, so activation never marks the page dirty.
    SetWindowTextA(GetDlgItem(m_Dlg, IDC_PLUGIN_PATH), text);
    m_bReady = TRUE;
    return S_OK;
}

HRESULT CPluginPathPage::OnDeactivate()
{
    // First, so notifications sent while the dialog goes do not mark the page dirty.
    m_bReady = FALSE;
    ReadPathFromDialog();
    return S_OK;
}

HRESULT CPluginPathPage::OnApplyChanges()
{
    if (!m_pPluginPath) return E_UNEXPECTED;
    // After Deactivate the dialog is gone and m_Dlg names a destroyed window;
    // m_szPath then holds the text read just before it went.
    if (DialogExists()) ReadPathFromDialog();
    m_pPluginPath->SetPluginPath(m_szPath);
    return S_OK;
}

INT_PTR CPluginPathPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg != WM_COMMAND) return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    if (m_bReady) {
        m_bDirty = TRUE;
        if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
    return TRUE;
}

void CPluginPathPage::ReadPathFromDialog()
{
    GetWindowTextA(GetDlgItem(m_Dlg, IDC_PLUGIN_PATH), m_szPath.szPath, sizeof m_szPath.szPath);
}

bool CPluginPathPage::DialogExists() const
{
    // m_hwnd is the live dialog while the page is active; m_Dlg outlives it
    // and may by then name another window, so it is never asked.
    return m_hwnd != nullptr;
}

/*
 * AMovieDllRegisterServer2: the COM server keys and the filter mapper records
 * of every class in g_Templates, written and removed in a fixed order.
 */
#include "kit/registration.h"

#include <cstring>
#include <string>

#include <strmif.h>
#include <uuids.h>

#include "kit/class_factory.h"
#include "kit/dll_entry.h"
#include "kit/setup_data.h"

namespace {

HRESULT Win32Result(LONG error)
{
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT LastErrorResult()
{
    DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

class CRegKey {
public:
    CRegKey() = default;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey()
    {
        if (m_hKey) RegCloseKey(m_hKey);
    }

    HRESULT Create(HKEY parent, const char* subkey)
    {
        return Win32Result(RegCreateKeyExA(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                           &m_hKey, nullptr));
    }
    HRESULT SetString(const char* name, const char* data)
    {
        return Win32Result(RegSetValueExA(m_hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                          static_cast<DWORD>(std::strlen(data) + 1)));
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// COM for the calling thread while in scope. A thread already in another
// apartment can use COM as it is, and its initialisation is not ours to undo.
class CComScope {
public:
    CComScope() : m_hr(CoInitialize(nullptr)) {}
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;
    ~CComScope()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    HRESULT Result() const { return m_hr == RPC_E_CHANGED_MODE ? S_OK : m_hr; }

private:
    const HRESULT m_hr;
};

std::string Narrow(const WCHAR* text)
{
    if (!text) return std::string();
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.resize(static_cast<size_t>(size - 1));
    return result;
}

// "CLSID\{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
std::string ClassKeyName(const CLSID& clsid)
{
    WCHAR text[40];
    StringFromGUID2(clsid, text, 40);
    return "CLSID\\" + Narrow(text);
}

// TRUE when the 8-bit text of path names the file exactly: without characters
// the ANSI code page lacks, or replaced by a look-alike ("best fit").
bool IsExactInAnsi(const WCHAR* path)
{
    if (GetACP() == CP_UTF8) return true;
    BOOL usedDefault = FALSE;
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, nullptr, 0, nullptr, &usedDefault);
    return size > 0 && !usedDefault;
}

// The module's path as registry text. A path the ANSI code page cannot spell
// would register a file that does not exist, so the file's short (8.3) name,
// which is plain ANSI text where the volume keeps short names, is used
// instead; without one registration fails rather than write a wrong path.
HRESULT ModulePathForRegistry(char (&path)[MAX_PATH])
{
    DWORD length = GetModuleFileNameA(g_hInst, path, MAX_PATH);
    if (length == 0) return LastErrorResult();
    if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);  // truncated

    WCHAR widePath[MAX_PATH];
    length = GetModuleFileNameW(g_hInst, widePath, MAX_PATH);
    if (length == 0) return LastErrorResult();
    if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (IsExactInAnsi(widePath)) return S_OK;

    WCHAR shortPath[MAX_PATH];
    length = GetShortPathNameW(widePath, shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !IsExactInAnsi(shortPath)) {
        return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    }
    if (!WideCharToMultiByte(CP_ACP, 0, shortPath, -1, path, MAX_PATH, nullptr, nullptr)) return LastErrorResult();
    return S_OK;
}

HRESULT RegisterServer(const CFactoryTemplate& entry, const char* modulePath)
{
    CRegKey classKey;
    HRESULT hr = classKey.Create(HKEY_CLASSES_ROOT, ClassKeyName(*entry.m_ClsID).c_str());
    if (SUCCEEDED(hr)) hr = classKey.SetString(nullptr, Narrow(entry.m_Name).c_str());
    if (FAILED(hr)) return hr;

    CRegKey serverKey;
    hr = serverKey.Create(classKey.Get(), "InprocServer32");
    if (SUCCEEDED(hr)) hr = serverKey.SetString(nullptr, modulePath);
    if (SUCCEEDED(hr)) hr = serverKey.SetString("ThreadingModel", "Both");
    return hr;
}

HRESULT UnregisterServer(const CFactoryTemplate& entry)
{
    LONG error = RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKeyName(*entry.m_ClsID).c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : Win32Result(error);
}

bool AnyFilterSetup()
{
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_pAMovieSetup_Filter) return true;
    }
    return false;
}

template <class Mapper, class RegisterOne>
HRESULT ForEachFilter(Mapper* pMapper, BOOL bRegister, RegisterOne registerOne)
{
    HRESULT hr = S_OK;
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
        const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter;
        if (setup) hr = registerOne(setup, pMapper, bRegister);
    }
    pMapper->Release();
    return hr;
}

HRESULT RegisterFilters(BOOL bRegister)
{
    if (!AnyFilterSetup()) return S_OK;
    CComScope com;
    if (FAILED(com.Result())) return com.Result();

    IFilterMapper2* pMapper2 = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&pMapper2));
    if (SUCCEEDED(hr)) return ForEachFilter(pMapper2, bRegister, AMovieSetupRegisterFilter2);

    // Systems older than IFilterMapper2 have the first filter mapper only.
    IFilterMapper* pMapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                reinterpret_cast<void**>(&pMapper)))) {
        return hr;
    }
    return ForEachFilter(pMapper, bRegister, AMovieSetupRegisterFilter);
}

HRESULT Register()
{
    char modulePath[MAX_PATH];
    HRESULT hr = ModulePathForRegistry(modulePath);
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) hr = RegisterServer(g_Templates[i], modulePath);
    if (SUCCEEDED(hr)) hr = RegisterFilters(TRUE);
    return hr;
}

HRESULT Unregister()
{
    // As registration does, start from the module's file: a module that cannot
    // name it leaves the registry as it is.
    char modulePath[MAX_PATH];
    if (GetModuleFileNameA(g_hInst, modulePath, MAX_PATH) == 0) return LastErrorResult();

    HRESULT hr = RegisterFilters(FALSE);
    if (FAILED(hr)) return hr;
    // Every class goes even when one key resists; the first failure is reported.
    for (int i = 0; i < g_cTemplates; ++i) {
        HRESULT hrKey = UnregisterServer(g_Templates[i]);
        if (SUCCEEDED(hr)) hr = hrKey;
    }
    return hr;
}

}  // namespace

STDAPI AMovieDllRegisterServer2(BOOL bRegister)
{
    HRESULT hr = bRegister ? Register() : Unregister();
    return FAILED(hr) ? hr : S_OK;
}

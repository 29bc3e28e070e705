// Registry reading for registration tests: see registry_keys.h.
#include "registry_keys.h"

#include "wide_text.h"

namespace orvane_test {

namespace {

// An open key, closed when it goes.
class OpenKey {
public:
    OpenKey(const std::string& subkey, REGSAM view)
    {
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ | view, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~OpenKey()
    {
        if (m_key) RegCloseKey(m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace

std::string ClassKey(REFCLSID clsid)
{
    return "CLSID\\" + GuidText(clsid);
}

bool KeyExists(const std::string& subkey, REGSAM view)
{
    return OpenKey(subkey, view).Get() != nullptr;
}

std::optional<std::string> ReadString(const std::string& subkey, const char* name, REGSAM view)
{
    OpenKey key(subkey, view);
    if (!key.Get()) return std::nullopt;
    char data[1024];
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    data[size] = '\0';
    return std::string(data);
}

std::vector<std::string> ValueNames(const std::string& subkey, REGSAM view)
{
    std::vector<std::string> names;
    OpenKey key(subkey, view);
    for (DWORD i = 0; key.Get(); ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumValueA(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::string> SubkeyNames(const std::string& subkey, REGSAM view)
{
    std::vector<std::string> names;
    OpenKey key(subkey, view);
    for (DWORD i = 0; key.Get(); ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

void DeleteKeyTree(const std::string& subkey, REGSAM view)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
    RegDeleteTreeA(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), view, 0);
}

}  // namespace orvane_test

// Registry reading for registration tests: see registry_keys.h.
#include "registry_keys.h"

#include "wide_text.h"

namespace orvane_test {

namespace {

// An open key, closed when it goes.
class OpenKey {
public:
    OpenKey(const std::string& subkey, REGSAM view, HKEY root = HKEY_CLASSES_ROOT)
    {
        // Any failure, a missing key or denied access alike, leaves a null handle, which callers
        // test through Get().
        if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | view, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~OpenKey()
    {
        if (m_key) RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The names enumerate(key, index, name, &length) gives for the indexes 0, 1,
// ... up to its first failure (RegEnumValueA or RegEnumKeyExA).
template <class Enumerate>
std::vector<std::string> Names(const std::string& subkey, REGSAM view, Enumerate enumerate)
{
    std::vector<std::string> names;
    OpenKey key(subkey, view);
    // A key that did not open ends the loop before the first call, giving an empty list.
    for (DWORD i = 0; key.Get(); ++i) {
        char name[256];
        // Set again on each pass, because the call replaces the buffer size with the length of the
        // name it wrote, without the terminator. A name that does not fit in 256 bytes ends the
        // list, as any failure does.
        DWORD length = sizeof name;
        if (enumerate(key.Get(), i, name, &length) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

}  // namespace

std::string ClassKey(REFCLSID clsid)
{
    return "CLSID\\" + GuidText(clsid);
}

bool KeyExists(const std::string& subkey, REGSAM view, HKEY root)
{
    return OpenKey(subkey, view, root).Get() != nullptr;
}

std::optional<std::string> ReadString(const std::string& subkey, const char* name, REGSAM view, HKEY root)
{
    OpenKey key(subkey, view, root);
    if (!key.Get()) return std::nullopt;
    char data[1024];
    // One byte is held back for the terminator added below, since a registry string may be stored
    // without one. Values over 1023 bytes fail the query and read as nothing.
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    data[size] = '\0';
    return std::string(data);
}

std::optional<DWORD> ReadDword(const std::string& subkey, const char* name, REGSAM view, HKEY root)
{
    OpenKey key(subkey, view, root);
    DWORD data = 0, size = sizeof data, type = 0;
    if (!key.Get() ||
        RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
        return std::nullopt;
    }
    return data;
}

std::vector<std::string> ValueNames(const std::string& subkey, REGSAM view)
{
    return Names(subkey, view, [](HKEY key, DWORD i, char* name, DWORD* length) {
        return RegEnumValueA(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::string> SubkeyNames(const std::string& subkey, REGSAM view)
{
    return Names(subkey, view, [](HKEY key, DWORD i, char* name, DWORD* length) {
        return RegEnumKeyExA(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

void DeleteKeyTree(const std::string& subkey, REGSAM view)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
    // With a null subkey this empties the key but leaves the key itself, so it is deleted by name
    // afterwards, in the same view; that last call refuses a key that still has subkeys.
    RegDeleteTreeA(key, nullptr);
    RegCloseKey(key);
    RegDeleteKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), view, 0);
}

}  // namespace orvane_test

/*
 * Reading HKEY_CLASSES_ROOT back after a module registered itself (or
 * another root, given last: HKEY_LOCAL_MACHINE after a setup program), in
 * the process's own registry view or, with view = KEY_WOW64_32KEY or
 * KEY_WOW64_64KEY, in the 32- or 64-bit one explicitly (where a host of that
 * bitness looks).
 *
 *   EXPECT_EQ(ReadString(ClassKey(clsid) + "\\InprocServer32", "ThreadingModel"),
 *             std::optional<std::string>("Both"));
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_REGISTRY_KEYS_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_REGISTRY_KEYS_H

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane_test {

// "CLSID\{...}": where a COM class is entered under HKEY_CLASSES_ROOT.
std::string ClassKey(REFCLSID clsid);

bool KeyExists(const std::string& subkey, REGSAM view = 0, HKEY root = HKEY_CLASSES_ROOT);

// A REG_SZ value (name null: the default value); nothing when the key or the
// value is missing or the value is of another type.
std::optional<std::string> ReadString(const std::string& subkey, const char* name, REGSAM view = 0,
                                      HKEY root = HKEY_CLASSES_ROOT);

// A REG_DWORD value, as ReadString.
std::optional<DWORD> ReadDword(const std::string& subkey, const char* name, REGSAM view = 0,
                               HKEY root = HKEY_CLASSES_ROOT);

// The names of a key's values ("" for the default value) and of its subkeys,
// in the registry's order; empty when the key is missing.
std::vector<std::string> ValueNames(const std::string& subkey, REGSAM view = 0);
std::vector<std::string> SubkeyNames(const std::string& subkey, REGSAM view = 0);

// Removes a key with everything below it, without the code under test.
void DeleteKeyTree(const std::string& subkey, REGSAM view = 0);

}  // namespace orvane_test

#endif

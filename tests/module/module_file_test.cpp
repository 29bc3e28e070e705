/*
 * Orvane.ax's export and import tables, read from the PE file on disk: what
 * regsvr32, COM and the loader find in it.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane_module.h"
#include "pe_image.h"

namespace {

using orvane_test::OrvaneModulePath;

TEST(ModuleFile, ExportsTheFourServerEntriesByNameAtOrdinalsOneToFour)
{
    module_test::PeImage image;
    ASSERT_TRUE(image.Read(OrvaneModulePath()));
    module_test::PeExports exports;
    ASSERT_TRUE(image.Exports(&exports));
    EXPECT_EQ(exports.moduleName, "Orvane.ax");
    EXPECT_EQ(exports.ordinalBase, 1u);
    EXPECT_EQ(exports.functionCount, 4u) << "nothing exported by ordinal alone";
    const std::vector<module_test::PeExport> expected = {
        {"DllCanUnloadNow", 1}, {"DllGetClassObject", 2}, {"DllRegisterServer", 3}, {"DllUnregisterServer", 4}};
    EXPECT_EQ(exports.names, expected);
}

// Linked statically: no runtime DLL of the compiler may be needed beside the module.
TEST(ModuleFile, ImportsOnlyFromSystemDlls)
{
    module_test::PeImage image;
    ASSERT_TRUE(image.Read(OrvaneModulePath()));
    std::vector<std::string> dlls;
    ASSERT_TRUE(image.ImportedDlls(&dlls));
    EXPECT_FALSE(dlls.empty());
    char system[MAX_PATH];
    ASSERT_TRUE(GetSystemDirectoryA(system, MAX_PATH));
    for (const std::string& dll : dlls) {
        const std::string inSystem = std::string(system) + "\\" + dll;
        EXPECT_NE(GetFileAttributesA(inSystem.c_str()), INVALID_FILE_ATTRIBUTES) << dll << " is not a system DLL";
    }
}

}  // namespace

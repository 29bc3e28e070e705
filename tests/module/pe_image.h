/*
 * PeImage: a module file read from disk and walked as the loader sees it,
 * without loading it: its export directory (the module name the linker wrote,
 * the ordinal base, every name with its ordinal) and the DLLs it imports from.
 * For 32- and 64-bit modules alike.
 *
 *   PeImage image;
 *   ASSERT_TRUE(image.Read(OrvaneModulePath()));
 *   PeExports exports;
 *   ASSERT_TRUE(image.Exports(&exports));
 *   EXPECT_EQ(exports.moduleName, "Orvane.ax");
 */
#ifndef ORVANE_TESTS_WINDOWS_MODULE_PE_IMAGE_H
#define ORVANE_TESTS_WINDOWS_MODULE_PE_IMAGE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace module_test {

struct PeExport {
    std::string name;
    uint32_t ordinal;  // biased: the number GetProcAddress(MAKEINTRESOURCE(ordinal)) takes
    bool operator==(const PeExport& other) const { return name == other.name && ordinal == other.ordinal; }
};

inline void PrintTo(const PeExport& e, std::ostream* os)
{
    *os << e.name << " @" << e.ordinal;
}

struct PeExports {
    std::string moduleName;        // the export directory's Name
    uint32_t ordinalBase = 0;
    uint32_t functionCount = 0;    // NumberOfFunctions
    std::vector<PeExport> names;   // in the name table's order
};

class PeImage {
public:
    ::testing::AssertionResult Read(const std::string& path);

    ::testing::AssertionResult Exports(PeExports* exports) const;
    // The DLL names of the import directory and the delay-load directory, in order.
    ::testing::AssertionResult ImportedDlls(std::vector<std::string>* dlls) const;

private:
    struct Directory {
        uint32_t rva = 0;
        uint32_t size = 0;
    };
    struct Section {
        uint32_t rva, fileOffset, fileSize;
    };

    // The file offset of an RVA, or 0 when no section holds it.
    size_t Offset(uint32_t rva) const;
    bool ReadAt(size_t offset, void* out, size_t size) const;
    template <class T>
    bool ReadRva(uint32_t rva, T* out) const
    {
        const size_t offset = Offset(rva);
        return offset && ReadAt(offset, out, sizeof *out);
    }
    // The NUL-terminated text at an RVA; empty when it runs out of the file.
    std::string TextAt(uint32_t rva) const;

    std::vector<uint8_t> m_bytes;
    std::vector<Section> m_sections;
    Directory m_exports, m_imports, m_delayImports;
};

}  // namespace module_test

#endif

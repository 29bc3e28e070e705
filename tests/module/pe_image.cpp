// PeImage: see pe_image.h. Reads the published PE/COFF layout field by field.
#include "pe_image.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace module_test {

::testing::AssertionResult PeImage::Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return ::testing::AssertionFailure() << "cannot open " << path;
    m_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());

    IMAGE_DOS_HEADER dos;
    if (!ReadAt(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return ::testing::AssertionFailure() << path << " has no DOS header";
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    if (!ReadAt(nt, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
        !ReadAt(nt + sizeof signature, &header, sizeof header))
        return ::testing::AssertionFailure() << path << " has no PE header";

    const size_t optional = nt + sizeof signature + sizeof header;
    WORD magic = 0;
    ReadAt(optional, &magic, sizeof magic);
    IMAGE_DATA_DIRECTORY directories[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {};
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        IMAGE_OPTIONAL_HEADER32 h;
        if (!ReadAt(optional, &h, sizeof h)) return ::testing::AssertionFailure() << "short optional header";
        std::memcpy(directories, h.DataDirectory, sizeof directories);
    } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        IMAGE_OPTIONAL_HEADER64 h;
        if (!ReadAt(optional, &h, sizeof h)) return ::testing::AssertionFailure() << "short optional header";
        std::memcpy(directories, h.DataDirectory, sizeof directories);
    } else {
        return ::testing::AssertionFailure() << path << ": optional header magic " << magic;
    }
    auto directory = [&](int index) {
        return Directory{directories[index].VirtualAddress, directories[index].Size};
    };
    m_exports = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    m_imports = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    m_delayImports = directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);

    m_sections.clear();
    const size_t sections = optional + header.SizeOfOptionalHeader;
    for (WORD i = 0; i < header.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER s;
        if (!ReadAt(sections + i * sizeof s, &s, sizeof s))
            return ::testing::AssertionFailure() << "short section table";
        m_sections.push_back({s.VirtualAddress, s.PointerToRawData, s.SizeOfRawData});
    }
    return ::testing::AssertionSuccess();
}

size_t PeImage::Offset(uint32_t rva) const
{
    for (const Section& s : m_sections) {
        // Bytes beyond the section's raw data are zeros in memory, not in the file.
        if (rva >= s.rva && rva - s.rva < s.fileSize) return s.fileOffset + (rva - s.rva);
    }
    return 0;
}

bool PeImage::ReadAt(size_t offset, void* out, size_t size) const
{
    if (offset > m_bytes.size() || m_bytes.size() - offset < size) return false;
    std::memcpy(out, m_bytes.data() + offset, size);
    return true;
}

std::string PeImage::TextAt(uint32_t rva) const
{
    size_t offset = Offset(rva);
    if (!offset) return {};
    std::string text;
    while (offset < m_bytes.size() && m_bytes[offset]) text += static_cast<char>(m_bytes[offset++]);
    return offset < m_bytes.size() ? text : std::string();
}

::testing::AssertionResult PeImage::Exports(PeExports* exports) const
{
    IMAGE_EXPORT_DIRECTORY dir;
    if (!m_exports.rva || !ReadRva(m_exports.rva, &dir)) return ::testing::AssertionFailure() << "no export directory";
    exports->moduleName = TextAt(dir.Name);
    exports->ordinalBase = dir.Base;
    exports->functionCount = dir.NumberOfFunctions;
    exports->names.clear();
    for (DWORD i = 0; i < dir.NumberOfNames; ++i) {
        DWORD nameRva = 0;
        WORD index = 0;
        if (!ReadRva(dir.AddressOfNames + i * 4, &nameRva) || !ReadRva(dir.AddressOfNameOrdinals + i * 2, &index))
            return ::testing::AssertionFailure() << "export name table " << i << " outside the file";
        exports->names.push_back({TextAt(nameRva), dir.Base + index});
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PeImage::ImportedDlls(std::vector<std::string>* dlls) const
{
    dlls->clear();
    for (uint32_t rva = m_imports.rva; rva; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry;
        if (!ReadRva(rva, &entry)) return ::testing::AssertionFailure() << "import directory outside the file";
        if (!entry.Name) break;
        dlls->push_back(TextAt(entry.Name));
    }
    // A delay-load descriptor: attributes, then the DLL name's RVA, then six more fields.
    for (uint32_t rva = m_delayImports.rva; rva; rva += 32) {
        DWORD fields[2];
        if (!ReadRva(rva, &fields)) return ::testing::AssertionFailure() << "delay-load directory outside the file";
        if (!fields[1]) break;
        dlls->push_back(TextAt(fields[1]));
    }
    return ::testing::AssertionSuccess();
}

}  // namespace module_test

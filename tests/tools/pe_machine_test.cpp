/*
 * orvane.exe's reading of a DLL's machine type (tools/host/pe_machine.h) on
 * the files bin/orvane's reader is held to as well (pe_machine_cases.inc):
 * PE headers of either machine, of other machines, cut short, and files
 * that are no PE module.
 */
#include "case_name.h"
#include "test_paths.h"

#include "tools/host/pe_machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace orvane_test {
namespace {

struct PeCase {
    const char* name;
    std::vector<uint8_t> contents;
    // What PeBits must return for these contents; 0 is its answer when there are no bits to give,
    // as for a missing file.
    int bits;
};

// Builds a file that ends right after the 4-byte signature and the 20-byte COFF header: pe_offset
// 128 gives 152 bytes. pe_offset must be at least 40, or the write at 0x3C runs past the vector.
std::vector<uint8_t> PeFile(uint16_t machine, uint32_t pe_offset, size_t length)
{
    std::vector<uint8_t> file(pe_offset + 24, 0);
    file[0] = 'M';
    file[1] = 'Z';
    std::memcpy(&file[0x3C], &pe_offset, 4);
    std::memcpy(&file[pe_offset], "PE\0\0", 4);
    std::memcpy(&file[pe_offset + 4], &machine, 2);
    // Resized last, so that the writes above stay in bounds even for a file cut short: length 130
    // at pe_offset 128 keeps only "PE" of the signature. A greater length pads with zeros, and 0
    // keeps the size.
    if (length) file.resize(length);
    return file;
}

// The size is passed because the text may hold NULs. The length only pads: one below the size cuts
// nothing.
std::vector<uint8_t> Bytes(const char* text, size_t size, size_t length)
{
    std::vector<uint8_t> file(text, text + size);
    if (length > file.size()) file.resize(length, 0);
    return file;
}

const PeCase kCases[] = {
#define PE_CASE(name, machine, pe_offset, length, bits) {#name, PeFile(machine, pe_offset, length), bits},
#define BYTES_CASE(name, text, length, bits) {#name, Bytes(text, sizeof text - 1, length), bits},
#include "pe_machine_cases.inc"
#undef PE_CASE
#undef BYTES_CASE
};

class PeMachineTest : public ::testing::TestWithParam<PeCase> {};

TEST_P(PeMachineTest, GivesTheBitsOfTheMachineOrNone)
{
    const PeCase& c = GetParam();
    const std::string path = ScratchDir(std::string("pe_machine_") + c.name) + c.name + ".dll";
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before PeBits opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.contents.data()),
                                               static_cast<std::streamsize>(c.contents.size()));
    // Widening char by char holds only for ASCII paths, so case names must be ASCII too.
    EXPECT_EQ(c.bits, PeBits(std::wstring(path.begin(), path.end())));
}

INSTANTIATE_TEST_SUITE_P(Files, PeMachineTest, ::testing::ValuesIn(kCases), CaseName());

TEST(PeMachine, AFileThatIsNotThereHasNoBits) { EXPECT_EQ(0, PeBits(L"C:\\no such folder\\none.dll")); }

}  // namespace
}  // namespace orvane_test

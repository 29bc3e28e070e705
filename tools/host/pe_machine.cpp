/*
 * A DLL's machine type, see pe_machine.h.
 */
#include "tools/host/pe_machine.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

int PeBits(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    auto read_at = [file](LONG offset, void* bytes, DWORD count) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD read = 0;
        return ReadFile(file, bytes, count, &read, &at) && read == count;
    };
    uint8_t dos[64] = {}, pe[6] = {};
    int bits = 0;
    if (read_at(0, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        LONG pe_offset = static_cast<LONG>(dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<uint32_t>(dos[63]) << 24);
        if (pe_offset > 0 && read_at(pe_offset, pe, sizeof pe) && std::memcmp(pe, "PE\0\0", 4) == 0) {
            const unsigned machine = pe[4] | pe[5] << 8;
            bits = machine == 0x014C ? 32 : machine == 0x8664 ? 64 : 0;
        }
    }
    CloseHandle(file);
    return bits;
}

/*
 * A loaded module's tables, see pe_image.h.
 */
#include "tools/host/pe_image.h"

#include <cstdint>
#include <cstring>

namespace pe_image {

namespace {


const IMAGE_NT_HEADERS* NtHeaders(HMODULE module)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    if (!module || dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(module) + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// A data directory of the module, with its size; null when it has none.
template <class T>
T* Directory(HMODULE module, int entry, DWORD* size = nullptr)
{
    const IMAGE_NT_HEADERS* nt = NtHeaders(module);
    if (!nt || nt->OptionalHeader.NumberOfRvaAndSizes <= static_cast<DWORD>(entry)) return nullptr;
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[entry];
    if (directory.VirtualAddress == 0 || directory.Size == 0) return nullptr;
    if (size) *size = directory.Size;
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + directory.VirtualAddress);
}

template <class T>
T* At(HMODULE module, DWORD rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

bool WriteProtected(void* at, const void* bytes, size_t size)
{
    DWORD previous = 0;
    if (!VirtualProtect(at, size, PAGE_READWRITE, &previous)) return false;
    std::memcpy(at, bytes, size);
    DWORD ignored = 0;
    VirtualProtect(at, size, previous, &ignored);
    return true;
}

#ifdef _WIN64
constexpr uintptr_t kAllocationGranularity = 64 * 1024;
constexpr uintptr_t kExportReach = uintptr_t{1} << 31;  // an RVA is 32 bits; stay well inside

// A page of our own within reach of the module's exports, above its image.
BYTE* PageAbove(HMODULE module)
{
    const IMAGE_NT_HEADERS* nt = NtHeaders(module);
    if (!nt) return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(module);
    const uintptr_t limit = base + kExportReach < base ? UINTPTR_MAX : base + kExportReach;
    uintptr_t at = (base + nt->OptionalHeader.SizeOfImage + kAllocationGranularity - 1) & ~(kAllocationGranularity - 1);
    while (at < limit && at > base) {
        MEMORY_BASIC_INFORMATION region = {};
        if (!VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region)) return nullptr;
        const uintptr_t region_end = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (region.State == MEM_FREE) {
            void* page = VirtualAlloc(reinterpret_cast<void*>(at), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
            if (page) return static_cast<BYTE*>(page);
        }
        at = (region_end + kAllocationGranularity - 1) & ~(kAllocationGranularity - 1);
    }
    return nullptr;
}

// `mov rax, target; jmp rax`: rax is free at a call's entry.
size_t WriteJump(BYTE* code, void* target)
{
    size_t at = 0;
    code[at++] = 0x48;
    code[at++] = 0xB8;
    std::memcpy(code + at, &target, sizeof target);
    at += sizeof target;
    code[at++] = 0xFF;
    code[at++] = 0xE0;
    return at;
}

#endif

}  // namespace

std::vector<void**> ImportSlots(HMODULE module)
{
    std::vector<void**> slots;
    for (auto* descriptor = Directory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
         descriptor && descriptor->Name != 0; ++descriptor) {
        if (descriptor->FirstThunk == 0) continue;
        for (auto* thunk = At<IMAGE_THUNK_DATA>(module, descriptor->FirstThunk); thunk->u1.Function != 0; ++thunk)
            slots.push_back(reinterpret_cast<void**>(&thunk->u1.Function));
    }
    return slots;
}

std::vector<HMODULE> ImportedModules(HMODULE module)
{
    std::vector<HMODULE> modules;
    for (auto* descriptor = Directory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
         descriptor && descriptor->Name != 0; ++descriptor)
        if (HMODULE imported = GetModuleHandleA(At<const char>(module, descriptor->Name))) modules.push_back(imported);
    return modules;
}

bool WriteSlot(void** slot, void* value) { return WriteProtected(slot, &value, sizeof value); }

bool RouteExport(HMODULE module, const char* name, void* target)
{
    auto* exports = Directory<IMAGE_EXPORT_DIRECTORY>(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (!exports) return false;
    const DWORD* names = At<const DWORD>(module, exports->AddressOfNames);
    const WORD* ordinals = At<const WORD>(module, exports->AddressOfNameOrdinals);
    DWORD* functions = At<DWORD>(module, exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        if (std::strcmp(At<const char>(module, names[i]), name) != 0) continue;
        if (ordinals[i] >= exports->NumberOfFunctions) return false;
#ifdef _WIN64
        BYTE* jump = PageAbove(module);
        if (!jump) return false;
        const size_t size = WriteJump(jump, target);
        DWORD ignored = 0;
        VirtualProtect(jump, 4096, PAGE_EXECUTE_READ, &ignored);
        FlushInstructionCache(GetCurrentProcess(), jump, size);
        target = jump;
#endif
        // In 32 bits base + RVA wraps around, so any address is in reach.
        const DWORD rva = static_cast<DWORD>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(module));
        return WriteProtected(&functions[ordinals[i]], &rva, sizeof rva);
    }
    return false;
}

}  // namespace pe_image

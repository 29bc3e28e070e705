"""Which Windows machine a plug-in DLL is built for, read from its PE header,
so the front end runs the orvane.exe that can load it. A file that is not a
PE module, or a module for another machine, gets a reason a user can act on.
"""
import struct

# The PE machine types orvane.exe exists for, and the dist/ tree of each.
TREE_OF_MACHINE = {0x014C: "win32", 0x8664: "win64"}

# Names of other machines a DLL may be built for, for the message.
_MACHINE_NAMES = {
    0x014C: "32-bit x86",
    0x8664: "64-bit x64",
    0xAA64: "ARM64",
    0xA641: "ARM64EC",
    0x01C0: "ARM",
    0x01C4: "ARM Thumb-2",
    0x0200: "Itanium",
    0x0166: "MIPS",
}


class NotUsable(Exception):
    """The file cannot be a plug-in for either orvane.exe; str() says why."""


def machine_name(machine):
    return _MACHINE_NAMES.get(machine, f"machine type 0x{machine:04X}")


def read_machine(path):
    """The PE machine type of the module at path; NotUsable if it is not a
    PE module. OSError when the file cannot be read."""
    with open(path, "rb") as module:
        dos_header = module.read(64)
        if dos_header.startswith(b"\x7fELF"):
            raise NotUsable("it is a Linux ELF file (a program or a .so library), not a Windows DLL")
        if dos_header[:4] in (b"\xcf\xfa\xed\xfe", b"\xce\xfa\xed\xfe", b"\xca\xfe\xba\xbe"):
            raise NotUsable("it is a macOS Mach-O file, not a Windows DLL")
        if len(dos_header) < 64 or not dos_header.startswith(b"MZ"):
            raise NotUsable("it is not a Windows DLL (no MZ header)")
        (pe_offset,) = struct.unpack_from("<I", dos_header, 0x3C)
        module.seek(pe_offset)
        pe_header = module.read(6)
    if len(pe_header) < 6 or pe_header[:4] != b"PE\0\0":
        raise NotUsable("it is not a Windows DLL (an MZ file without a PE header)")
    (machine,) = struct.unpack_from("<H", pe_header, 4)
    return machine


def tree_for(path):
    """"win32" or "win64": the orvane.exe that loads the DLL at path.
    NotUsable for anything else, OSError when it cannot be read."""
    machine = read_machine(path)
    tree = TREE_OF_MACHINE.get(machine)
    if tree is None:
        raise NotUsable(
            f"it is a Windows DLL for {machine_name(machine)}; orvane runs 32-bit x86 and 64-bit x64 plug-ins"
        )
    return tree

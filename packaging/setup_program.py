"""orvane-VERSION-setup.exe, Orvane's setup program for Windows, made by
makensis (Debian's nsis) from windows/orvane.nsi and two staged trees
(windows_trees.stage). The script's install and remove steps are generated
here from the trees' files, so the uninstaller removes exactly what was
installed and leaves anything a user added (a plug-in of their own in
plugins/, say) with its folder.
"""
import os
import posixpath
import subprocess

import icon
from windows_trees import TREES, files

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows", "orvane.nsi")
_BITS = {"win32": "32", "win64": "64"}


def file_name(version):
    return f"orvane-{version}-setup.exe"


def _escaped(text):
    """text as it stands inside an NSIS string in double quotes."""
    return text.replace("$", "$$").replace('"', '$\\"')


def _installed(root, relative):
    """An NSIS string: the file or folder `relative` (/-separated) in the
    folder the variable `root` names."""
    parts = [part for part in relative.split("/") if part]
    return '"' + "\\".join([root] + [_escaped(part) for part in parts]) + '"'


def payload(trees):
    """The NSIS macros InstallFiles32, RemoveFiles32, InstallFiles64 and
    RemoveFiles64 for the trees in folder `trees`."""
    lines = []
    for tree in TREES:
        bits = _BITS[tree]
        root = f"$Folder{bits}"
        names = files(os.path.join(trees, tree))
        folders = sorted({posixpath.dirname(name) for name in names})
        lines.append(f"!macro InstallFiles{bits}")
        for folder in folders:
            lines.append(f"  SetOutPath {_installed(root, folder)}")
            for name in names:
                if posixpath.dirname(name) == folder:
                    source = os.path.join(trees, tree, *name.split("/"))
                    lines.append(f'  File "{_escaped(source)}"')
        lines.append("!macroend")
        lines.append(f"!macro RemoveFiles{bits}")
        lines += [f"  Delete {_installed(root, name)}" for name in names]
        # Deepest first; a folder holding a file of the user's stays.
        lines += [f"  RMDir {_installed(root, folder)}" for folder in sorted(folders, reverse=True)]
        lines.append("!macroend")
    return "\n".join(lines) + "\n"


def build(trees, version, out_folder, work):
    """Writes out_folder/orvane-VERSION-setup.exe from the staged trees;
    work holds the generated icon and steps. Returns the setup's path."""
    # makensis reads relative paths from the script's folder.
    trees, work = os.path.abspath(trees), os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    os.makedirs(out_folder, exist_ok=True)
    steps = os.path.join(work, "payload.nsh")
    with open(steps, "w", encoding="utf-8") as out:
        out.write(payload(trees))
    setup = os.path.join(os.path.abspath(out_folder), file_name(version))
    defines = {"VERSION": version, "PAYLOAD": steps, "ICON": icon.write(os.path.join(work, "orvane.ico")),
               "OUTFILE": setup}
    subprocess.run(["makensis", "-V2", "-WX", "-INPUTCHARSET", "UTF8"]
                   + [f"-D{name}={value}" for name, value in defines.items()] + [SCRIPT], check=True)
    return setup

"""--plugin NAME or FILE, found the way orvane.exe finds it, so the front end
knows the DLL's machine type before it picks an orvane.exe. A value with a
folder separator is a FILE. A NAME (".dll" added unless it ends so) is
looked for in each folder of ORVANE_PLUGIN_PATH (':'- or ';'-separated on
Linux, handed to orvane.exe ';'-separated in Windows form), then in plugins/
beside orvane.exe (dist/win32, then dist/win64), then as a file in the
current folder. File names compare without case, as on Windows.
"""
import os
import re

from . import exit_codes, pe_machine, wine_paths
from .layout import TREES


def is_name(value):
    """A value without a folder is searched for; anything else is a file."""
    return not any(separator in value for separator in "/\\:")


def search_folders(layout, environ):
    """The folders a NAME is looked for in, in order."""
    return user_folders(environ) + [layout.plugins_folder(tree) for tree in TREES]


def user_folders(environ):
    # ':' as on Linux, and ';' as orvane.exe's own help says: a ';' left in
    # a folder would reach orvane.exe as a second folder without its drive.
    return [os.path.abspath(folder) for folder in re.split("[:;]", environ.get("ORVANE_PLUGIN_PATH", "")) if folder]


def windows_plugin_path(environ):
    """ORVANE_PLUGIN_PATH as orvane.exe reads it; None when unset."""
    if "ORVANE_PLUGIN_PATH" not in environ:
        return None
    return ";".join(wine_paths.to_windows(folder) for folder in user_folders(environ))


def _entry_without_case(folder, file_name):
    exact = os.path.join(folder, file_name)
    if os.path.isfile(exact):
        return exact
    try:
        entries = os.listdir(folder)
    except OSError:
        return None
    wanted = file_name.casefold()
    for entry in sorted(entries):
        candidate = os.path.join(folder, entry)
        if entry.casefold() == wanted and os.path.isfile(candidate):
            return candidate
    return None


def find(value, layout, environ):
    """The plug-in file --plugin value names, or None when a NAME is found
    nowhere (orvane.exe then says where it looked)."""
    if not is_name(value):
        return os.path.abspath(value)
    file_name = value if value.lower().endswith(".dll") else value + ".dll"
    for folder in search_folders(layout, environ):
        found = _entry_without_case(folder, file_name)
        if found:
            return found
    return _entry_without_case(os.getcwd(), value)


def resolve(value, layout, environ):
    """(the plug-in file, the tree whose orvane.exe loads it) for --plugin
    value; Failure (exit 6) saying what is wrong: not found, not readable,
    not a DLL either tree loads."""
    if not value:
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE, "no plug-in given")
    found = find(value, layout, environ)
    if found is not None and not is_name(value) and not os.path.lexists(found):
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE, f"plug-in {value} does not exist")
    if found is None:
        file_name = value if value.lower().endswith(".dll") else value + ".dll"
        folders = ", ".join(search_folders(layout, environ))
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE, (
            f"plug-in {value} is not found: no {file_name} in {folders} (ORVANE_PLUGIN_PATH adds folders), "
            "nor in the current folder; orvane plugins lists what is there"))
    named = f"{value} ({found})" if is_name(value) and found != os.path.abspath(value) else value
    try:
        wine_paths.to_windows(found)
    except wine_paths.Unrepresentable as reason:
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE, f"the plug-in {named} cannot be given to Windows: {reason}")
    try:
        return found, pe_machine.tree_for(found)
    except pe_machine.NotUsable as reason:
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE, f"the plug-in {named} cannot be used: {reason}")
    except OSError as error:
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE,
                                 f"the plug-in {named} cannot be read: {error.strerror}") from None

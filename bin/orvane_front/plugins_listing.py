"""`orvane plugins` over both trees. Each orvane.exe lists the folders
--plugin NAME searches from it (ORVANE_PLUGIN_PATH's, then its own
plugins/), and can load only DLLs of its own bitness; the front end runs
both and shows every folder once: its own plugins/ as each tree's
orvane.exe lists it, and each DLL of a shared folder as the orvane.exe of
its bitness sees it, so "loads" tells what bin/orvane will do with it.

orvane.exe's listing: a folder line, then a table (a header row and one row
per file, columns two spaces apart, indented). Anything else is shown as
the 32-bit orvane.exe wrote it, followed by the 64-bit one's.
"""
import re

_COLUMNS = ("file", "FreeFrame name", "bits", "depth", "inputs", "parameters", "loads")


class Listing:
    """One orvane.exe's answer; folders: [[folder line, header, [row cells]]],
    None when the text is not such a listing."""

    def __init__(self, text):
        self.text = text
        self.folders = _parse(text)


def _parse(text):
    folders = []
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            folders.append([line, None, []])
            continue
        if not folders:
            return None
        cells = re.split(r" {2,}", line.strip())
        if folders[-1][1] is None:
            if tuple(cells) != _COLUMNS:
                return None
            folders[-1][1] = cells
        elif len(cells) == len(_COLUMNS):
            folders[-1][2].append(cells)
        else:
            return None
    return folders


def merged(win32, win64):
    """The text of both Listings in one: the shared folders (all but the
    last, each orvane.exe's own plugins/) with each DLL as the orvane.exe of
    its bitness sees it, then each tree's own folder."""
    if win32.folders is None or win64.folders is None or not win32.folders or not win64.folders:
        return win32.text + win64.text
    shared = [folder for folder, _, _ in win32.folders[:-1]]
    if shared != [folder for folder, _, _ in win64.folders[:-1]]:
        return win32.text + win64.text
    rows64 = {folder: rows for folder, _, rows in win64.folders[:-1]}
    out = []
    for folder, _, rows in win32.folders[:-1]:
        out.append(folder)
        out.extend(_table([_row_for_bits(cells, rows64[folder]) for cells in rows]))
    for listing in (win32, win64):
        folder, _, rows = listing.folders[-1]
        out.append(folder)
        out.extend(_table(rows))
    return "\n".join(out) + "\n"


def _row_for_bits(cells, rows64):
    """The 32-bit orvane.exe's row, or the 64-bit one's for a 64-bit DLL."""
    if cells[2] != "64":
        return cells
    return next((other for other in rows64 if other[0] == cells[0]), cells)


def _table(rows):
    table = [list(_COLUMNS)] + rows
    widths = [max(len(row[column]) for row in table) for column in range(len(_COLUMNS))]
    return ["  " + "  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip() for row in table]

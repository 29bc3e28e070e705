"""Linux paths as orvane.exe sees them under Wine (the Z: drive maps /), and
orvane.exe's messages with those paths put back the way the user wrote them.
"""
import os
import re


# Besides the folder separators; Wine's Z: drive carries ':' itself.
_NOT_IN_WINDOWS_NAMES = '<>"|?*'


class Unrepresentable(Exception):
    """A Linux path that has no Windows form; str() says why."""


def to_windows(path):
    """The absolute Windows form of a Linux path: /a/b c -> Z:\\a\\b c.
    Relative paths are taken from the current folder; symbolic links are
    kept as named (Wine follows them)."""
    absolute = os.path.abspath(path)
    try:
        absolute.encode("utf-8")
    except UnicodeEncodeError:
        raise Unrepresentable("its name is not valid UTF-8") from None
    if "\\" in absolute:
        raise Unrepresentable("it contains a backslash, which Windows reads as a folder separator")
    reserved = sorted(set(absolute) & set(_NOT_IN_WINDOWS_NAMES))
    if reserved:
        raise Unrepresentable(f"its name holds {' '.join(reserved)}, which no Windows file name can")
    return "Z:" + absolute.replace("/", "\\")


def to_linux(windows_path):
    """The inverse of to_windows for Z: paths; anything else unchanged."""
    if re.match(r"^[Zz]:\\", windows_path):
        return windows_path[2:].replace("\\", "/")
    return windows_path


class MessagePaths:
    """Rewrites orvane.exe's text so it names files as the user gave them:
    each argument translated for it, and anything under a known folder (the
    plug-in folders, dist/) in its Linux form."""

    def __init__(self):
        self._exact = {}
        self._folders = {}

    def argument(self, windows, given):
        self._exact[windows] = given

    def folder(self, windows):
        self._folders[windows.rstrip("\\")] = to_linux(windows.rstrip("\\"))

    def rewrite(self, text):
        if not self._exact and not self._folders:
            return text
        # Longest first, so a folder never splits a longer argument under it.
        for windows in sorted(self._exact, key=len, reverse=True):
            text = text.replace(windows, self._exact[windows])
        for windows in sorted(self._folders, key=len, reverse=True):
            pattern = re.escape(windows) + r"((?:\\[^\\\s'\"]*)*)"
            linux = self._folders[windows]
            text = re.sub(pattern, lambda match: linux + match.group(1).replace("\\", "/"), text)
        return text

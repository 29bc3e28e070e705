"""Where the front end finds its parts: the Windows trees, win32/ and win64/,
and the frei0r filter orvane.so, either built in the repository it lives in
(bin/.. with the trees in dist/ and orvane.so in dist/frei0r-1) or installed
beside it (/usr/lib/orvane/win32 and win64, the front end in
/usr/lib/orvane/bin, /usr/bin/orvane a link to it: links are followed;
orvane.so in /usr/lib/frei0r-1, where frei0r hosts look); and the user's
data folder holding its Wine prefix.
"""
import os

TREES = ("win32", "win64")  # win32 first: the primary target, used when no plug-in decides


class Missing(Exception):
    """A part the front end needs is not there; str() says how to get it."""


class Layout:
    def __init__(self, root=None):
        here = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))  # bin/
        self.root = root or os.path.dirname(here)
        self.installed = any(os.path.isdir(os.path.join(self.root, tree)) for tree in TREES)
        self._trees = self.root if self.installed else os.path.join(self.root, "dist")
        self.front_end = os.path.join(self.root, "bin", "orvane")  # what orvane.so starts its workers through
        self.frei0r_folder = os.path.join(os.path.dirname(self.root) if self.installed else self._trees, "frei0r-1")

    def dist(self, tree):
        """The folder of one Windows tree (orvane.exe, Orvane.ax, plugins/)."""
        return os.path.join(self._trees, tree)

    def exe(self, tree):
        return os.path.join(self.dist(tree), "orvane.exe")

    def plugins_folder(self, tree):
        return os.path.join(self.dist(tree), "plugins")

    def require_frei0r_plugin(self):
        """The folder holding orvane.so; Missing saying how to get it when it is not there."""
        plugin = os.path.join(self.frei0r_folder, "orvane.so")
        if not os.path.isfile(plugin):
            raise self._missing(plugin)
        return self.frei0r_folder

    def require_exe(self, tree, program="orvane.exe"):
        """orvane.exe (or another program) of the tree; Missing saying how to
        get it when it is not there."""
        exe = os.path.join(self.dist(tree), program)
        if not os.path.isfile(exe):
            raise self._missing(exe)
        return exe

    def _missing(self, path):
        if self.installed:
            return Missing(f"{path} is missing: the installed orvane is incomplete; install its package again "
                           "(apt-get install --reinstall orvane)")
        scripts = os.path.join(self.root, "scripts")
        return Missing(f"{path} is missing: dist/ is built, not part of the repository; build it with "
                       f"{os.path.join(scripts, 'build-dist')} (only what orvane needs) or "
                       f"{os.path.join(scripts, 'test')} (everything, with the tests)")


def data_folder(environ):
    """$XDG_DATA_HOME/orvane, or ~/.local/share/orvane as the XDG rules say
    when it is unset or not absolute."""
    base = environ.get("XDG_DATA_HOME", "")
    if not os.path.isabs(base):
        base = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(base, "orvane")

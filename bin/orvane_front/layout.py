"""Where the front end finds its parts: the repository it lives in (bin/..,
symbolic links to bin/orvane followed), the built Windows trees in dist/,
the frei0r filter orvane.so in dist/frei0r-1/, the shell helpers in
scripts/lib, and the user's data folder holding its Wine prefix.
"""
import os

TREES = ("win32", "win64")  # win32 first: the primary target, used when no plug-in decides


class Missing(Exception):
    """A part the front end needs is not there; str() says how to get it."""


class Layout:
    def __init__(self, root=None):
        here = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))  # bin/
        self.root = root or os.path.dirname(here)
        self.scripts_lib = os.path.join(self.root, "scripts", "lib")
        self.wine_run = os.path.join(self.root, "scripts", "wine-run")
        self.front_end = os.path.join(self.root, "bin", "orvane")  # what orvane.so starts its worker through
        self.frei0r_folder = os.path.join(self.root, "dist", "frei0r-1")

    def dist(self, tree):
        return os.path.join(self.root, "dist", tree)

    def exe(self, tree):
        return os.path.join(self.dist(tree), "orvane.exe")

    def plugins_folder(self, tree):
        return os.path.join(self.dist(tree), "plugins")

    def require_frei0r_plugin(self):
        """The folder holding orvane.so; Missing with the build command when it has not been built."""
        plugin = os.path.join(self.frei0r_folder, "orvane.so")
        if not os.path.isfile(plugin):
            raise Missing(f"{plugin} is missing: dist/ is built, not part of the repository; build it with "
                          f"{self._build_commands()}")
        return self.frei0r_folder

    def _build_commands(self):
        scripts = os.path.join(self.root, "scripts")
        return (f"{os.path.join(scripts, 'build-dist')} (only what orvane needs) or "
                f"{os.path.join(scripts, 'test')} (everything, with the tests)")

    def require_exe(self, tree):
        """orvane.exe of the tree; Missing with the build command when it has not been built."""
        exe = self.exe(tree)
        if not os.path.isfile(exe):
            raise Missing(f"{exe} is missing: dist/ is built, not part of the repository; build it with "
                          f"{self._build_commands()}")
        return exe


def data_folder(environ):
    """$XDG_DATA_HOME/orvane, or ~/.local/share/orvane as the XDG rules say
    when it is unset or not absolute."""
    base = environ.get("XDG_DATA_HOME", "")
    if not os.path.isabs(base):
        base = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(base, "orvane")

"""The front end's own Wine prefix, $XDG_DATA_HOME/orvane/wine (never the
user's ~/.wine), made on first use by scripts/lib's orvane_make_wine_prefix
(the one the tests use; it returns at once when the prefix is ready),
quietly: its output goes to wine-prefix.log beside it. A lock keeps two
first runs from making it at once.
"""
import fcntl
import os
import shutil
import subprocess

from .layout import Missing, data_folder


class PrefixFailed(Exception):
    pass


def prefix_path(environ, display="null"):
    return os.path.join(data_folder(environ), "wine" if display == "null" else "wine-" + display)


def ensure(layout, environ, display="null"):
    """The prefix, made if it is not there yet; Missing when Wine is not
    installed, PrefixFailed when making it failed. display "x11" is the
    prefix whose windows show on the X display (orvane play); the others'
    windows go to Wine's null driver, which needs no display."""
    if shutil.which("wine") is None or shutil.which("wineserver") is None:
        raise Missing(
            "Wine is not installed: on Debian, as root, dpkg --add-architecture i386 && apt-get update && "
            "apt-get install wine wine64 wine32:i386 (scripts/test installs everything)"
        )
    folder = data_folder(environ)
    prefix = prefix_path(environ, display)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "wine.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        log_path = os.path.join(folder, "wine-prefix.log")
        env = dict(environ, ORVANE_WINEPREFIX=prefix)
        with open(log_path, "a") as log:
            result = subprocess.run(
                ["bash", "-c", 'source "$1/wine-env.sh" && source "$1/wine-prefix.sh" && orvane_make_wine_prefix "$2"',
                 "bash", layout.scripts_lib, display],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            )
        if result.returncode != 0:
            shutil.rmtree(prefix, ignore_errors=True)
            raise PrefixFailed("could not make the Wine prefix %s (see %s)" % (prefix, log_path))
    return prefix

"""Wine prefixes: made once, reused after (a marker file says it is ready).

The front end's own prefix is $XDG_DATA_HOME/orvane/wine (never the user's
~/.wine), made on first use, quietly: Wine's output goes to wine-prefix.log
beside it, and a lock keeps two first runs from making it at once.

The scripts make the throw-away prefixes of a build tree with
    python3 -m orvane_front.wine_prefix PREFIX [null|x11]
null (the default) gives windows Wine's null display driver, so dialogs and
windows work without an X server; x11 keeps Wine's X11 driver, for pictures
of real windows under Xvfb. Either way windows are unmanaged: without a
window manager every DestroyWindow would stall.
"""
import fcntl
import os
import shutil
import subprocess
import sys

from . import wine_env
from .layout import Missing, data_folder

DISPLAYS = ("null", "x11")


class PrefixFailed(Exception):
    pass


def make(prefix, display="null", environ=None, log=None):
    """Makes prefix ready for display unless it already is. Wine's output
    goes to log (a file), or nowhere with a line on stdout saying what is
    being made. PrefixFailed when a step fails."""
    ready = _marker(prefix, display)
    if os.path.isfile(ready):
        return
    if log is None:
        print(f"== creating Wine prefix {prefix} ({display} display driver)", flush=True)
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix)
    env = wine_env.environment(os.environ if environ is None else environ, prefix)
    steps = [["wineboot", "-i"], ["wineserver", "-w"]]
    if display == "null":
        steps.append(_reg_add(r"HKCU\Software\Wine\Drivers", "Graphics", "null"))
    steps += [_reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "N"), ["wineserver", "-w"]]
    output = subprocess.DEVNULL if log is None else log
    for step in steps:
        if subprocess.run(step, env=env, stdin=subprocess.DEVNULL, stdout=output,
                          stderr=subprocess.STDOUT).returncode != 0:
            raise PrefixFailed(f"could not make the Wine prefix {prefix}: {' '.join(step)} failed")
    open(ready, "w").close()


def _reg_add(key, name, value):
    return wine_env.command("reg", ["add", key, "/v", name, "/d", value, "/f"])


def _marker(prefix, display):
    return os.path.join(prefix, f".orvane-ready-{display}")


def is_ready(environ, display="null"):
    """Whether the front end's prefix for display is made (ensure then makes nothing)."""
    return os.path.isfile(_marker(prefix_path(environ, display), display))


def prefix_path(environ, display="null"):
    return os.path.join(data_folder(environ), "wine" if display == "null" else "wine-" + display)


def ensure(environ, display="null"):
    """The front end's prefix for display, made if it is not there yet:
    "x11" is the prefix whose windows show on the X display (orvane play),
    beside the other, whose windows go to Wine's null driver, which needs no
    display. Missing when Wine is not installed, PrefixFailed when making it
    failed."""
    if shutil.which(wine_env.WINE) is None or shutil.which("wineserver") is None:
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
        with open(log_path, "a") as log:
            try:
                make(prefix, display, environ, log)
            except PrefixFailed:
                shutil.rmtree(prefix, ignore_errors=True)
                raise PrefixFailed(f"could not make the Wine prefix {prefix} (see {log_path})") from None
    return prefix


def main(args):
    if not 1 <= len(args) <= 2 or (len(args) == 2 and args[1] not in DISPLAYS):
        sys.stderr.write("usage: python3 -m orvane_front.wine_prefix PREFIX [null|x11]\n")
        return 2
    try:
        make(os.path.abspath(args[0]), *args[1:])
    except PrefixFailed as failed:
        sys.stderr.write(f"{failed}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

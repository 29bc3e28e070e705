"""How a Windows program runs under Wine here: through the `wine` loader
(it picks 32 or 64 bits from the file), in a given prefix, with no debug
channels, no Mono or Gecko installers, no sound driver unless it is asked
for (orvane play: else ALSA's noise when filters are enumerated), and a
crash that ends the program at once (exit code 5) instead of starting the
debugger.

The scripts take the same environment from here:
    python3 -m orvane_front.wine_env PREFIX
prints it as shell `export` lines (scripts/lib/wine-env.sh evaluates them).
"""
import shlex
import sys

WINE = "wine"

_NO_INSTALLERS = "mscoree,mshtml="
_NO_SOUND = "winealsa.drv=d"
_NO_DEBUGGER = "winedbg.exe=d"


def variables(prefix, sound=False):
    """The variables that make Wine run our way in prefix. ORVANE_WINE_ENV
    names the prefix the rest was set for, so a script that inherits a
    ready environment need not ask again."""
    overrides = [_NO_INSTALLERS] + ([] if sound else [_NO_SOUND]) + [_NO_DEBUGGER]
    return {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": ";".join(overrides),
            "ORVANE_WINE_ENV": prefix}


def environment(environ, prefix, sound=False):
    """environ with Wine set up for prefix."""
    return dict(environ, **variables(prefix, sound))


def command(program, arguments=()):
    """The command line that runs a Windows program under Wine."""
    return [WINE, program, *arguments]


def main(args):
    if len(args) != 1:
        sys.stderr.write("usage: python3 -m orvane_front.wine_env PREFIX\n")
        return 2
    for name, value in sorted(variables(args[0]).items()):
        print(f"export {name}={shlex.quote(value)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

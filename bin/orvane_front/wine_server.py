"""The prefix's wineserver, kept up for a while after a run: a frame
worker's Wine then starts in a tenth of a second instead of half a second
or more (the server and Wine's own processes started anew), for the next
run of bin/orvane as for the next effect instance in the same run. Started
before the first Wine program, which then finds it; detached, holding none
of our streams.
"""
import subprocess

from . import wine_env

KEEP_SECONDS = 20  # after the prefix's last program ends
_START_SECONDS = 10


def keep_up(prefix, environ):
    """Starts the prefix's wineserver to stay KEEP_SECONDS after its last
    client, unless one already serves the prefix (that one then refuses
    to start, quietly)."""
    try:
        # It returns once the server listens (a few milliseconds): a Wine
        # program started after it finds this one rather than starting its own.
        subprocess.run(["wineserver", f"-p{KEEP_SECONDS}"], env=wine_env.environment(environ, prefix),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       start_new_session=True, timeout=_START_SECONDS)
    except (OSError, subprocess.TimeoutExpired):
        pass  # the worker's own start of Wine starts one as usual

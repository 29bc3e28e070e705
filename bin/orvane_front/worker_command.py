"""The frame worker of one effect instance of orvane.so (the frei0r
plug-in), orvane-worker.exe under Wine, and `bin/orvane worker PLUGIN`: how
orvane.so starts one when no front end started it beforehand (see
handed_worker.py); not a command for people, so `--help` leaves it out.

It keeps the front end's policies for orvane.so: PLUGIN is found as
--plugin finds it, the DLL's machine type picks dist/win32 or dist/win64,
the Wine prefix and environment are made ready; then the process becomes
orvane-worker.exe under Wine (exec), so the worker keeps the pipes orvane.so
gave it. The frame size and the memory orvane.so shares with the worker
come in its first request. A failure here is one `orvane:` line on stderr
and orvane.exe's exit code for it, which orvane.so reports.
"""
import os

from . import exit_codes, plugin_lookup, wine_env, wine_paths, wine_prefix
from .layout import Layout

WORKER = "orvane-worker.exe"


def command(plugin, found, tree, layout):
    """The command line of the worker for `plugin` (the filter's parameter,
    as given), found at `found` and loaded by `tree`; Missing when that
    tree has no worker."""
    worker = layout.require_exe(tree, WORKER)
    # plugin_lookup.resolve has made sure the plug-in has a Windows form.
    return wine_env.command(worker, [plugin, wine_paths.to_windows(found)])


def run(args, child_environment):
    """Never returns on success. child_environment(environ, prefix, paths,
    sound) is the environment orvane.exe runs in (main.py's)."""
    if len(args) != 1:
        raise exit_codes.Failure(exit_codes.USAGE, "usage: orvane worker PLUGIN (orvane.so starts it)")
    plugin = args[0]
    layout = Layout()
    environ = dict(os.environ)
    found, tree = plugin_lookup.resolve(plugin, layout, environ)
    line = command(plugin, found, tree, layout)
    prefix = wine_prefix.ensure(environ)
    env = child_environment(environ, prefix, wine_paths.MessagePaths(), False)
    os.execvpe(line[0], line, env)

"""`bin/orvane worker PLUGIN WIDTH HEIGHT FRAMES-FILE`: how orvane.so (the
frei0r plug-in) starts the frame worker of one effect instance; not a
command for people, so `--help` leaves it out.

It keeps the front end's policies for orvane.so: PLUGIN is found as
--plugin finds it, the DLL's machine type picks dist/win32 or dist/win64,
the Wine prefix and environment are made ready; then the process becomes
orvane-worker.exe under Wine (exec), so the worker keeps the pipes orvane.so
gave it. FRAMES-FILE is the memory orvane.so shares with the worker. A
failure here is one `orvane:` line on stderr and orvane.exe's exit code for
it, which orvane.so reports.
"""
import os

from . import exit_codes, plugin_lookup, wine_env, wine_paths, wine_prefix
from .layout import Layout

WORKER = "orvane-worker.exe"


def run(args, child_environment):
    """Never returns on success. child_environment(environ, prefix, paths,
    sound) is the environment orvane.exe runs in (main.py's)."""
    if len(args) != 4:
        raise exit_codes.Failure(exit_codes.USAGE, "usage: orvane worker PLUGIN WIDTH HEIGHT FRAMES-FILE "
                                 "(orvane.so starts it)")
    plugin, width, height, frames = args
    layout = Layout()
    environ = dict(os.environ)
    found, tree = plugin_lookup.resolve(plugin, layout, environ)
    worker = layout.require_exe(tree, WORKER)
    # resolve has made sure the plug-in has a Windows form; the frames file is under /proc.
    arguments = [plugin, wine_paths.to_windows(found), width, height, wine_paths.to_windows(frames)]
    prefix = wine_prefix.ensure(environ)
    env = child_environment(environ, prefix, wine_paths.MessagePaths(), False)
    command = wine_env.command(worker, arguments)
    os.execvpe(command[0], command, env)

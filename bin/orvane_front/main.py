"""The front end's steps: read the command line, then either run apply or
info with ffmpeg reading INPUT (ffmpeg_apply.py, info_command.py: ffmpeg
carries the stream, the orvane frei0r filter the effect), or hand the
command to orvane.exe under Wine (params, plugins, --version, and apply or
info with --decode platform; apply through exe_apply.py, which commits OUTPUT
on orvane.exe's completion record): the orvane.exe the plug-in's machine type
decides (32-bit otherwise), in the front end's Wine prefix, with its files
in Windows form. Failures found here are one "orvane:" line and orvane.exe's
exit code for that kind of failure.
"""
import os
import sys

from . import chatter, exit_codes, info_command, plugin_lookup, plugins_listing, wine_env, wine_paths, wine_prefix, worker_command
from .command_line import CommandLine, UsageError
from .exe_apply import ExeApply
from .exe_run import Collector, TextLines, run
from .ffmpeg_apply import FfmpegApply
from .help_text import USAGE
from .layout import TREES, Layout, Missing
from .screen import SCREEN
from .signals import ForwardedSignals
from .windows_line import windows_arguments


def main(args):
    try:
        return _main(args)
    finally:
        SCREEN.finish()


def _main(args):
    try:
        if args[:1] == ["worker"]:
            return worker_command.run(args[1:], _worker_environment)
        return _run(CommandLine(args))
    except UsageError as error:
        _say(f"{error} (orvane --help shows the usage)")
        return exit_codes.USAGE
    except exit_codes.Failure as failure:
        if str(failure):
            _say(str(failure))
        return failure.code
    except Missing as missing:
        _say(str(missing))
        return exit_codes.MISSING_PART
    except wine_prefix.PrefixFailed as failed:
        _say(str(failed))
        return exit_codes.FAILED


def _say(message):
    SCREEN.line(sys.stderr.buffer, f"orvane: {message}")


def _run(line):
    if not line.arguments:
        raise UsageError("no command given")
    if _asked_for_help(line):
        SCREEN.line(sys.stdout.buffer, USAGE.rstrip("\n"))
        return exit_codes.SUCCESS
    layout = Layout()
    environ = dict(os.environ)
    by_ffmpeg = line.decoder() == "ffmpeg"
    if line.command == "apply" and by_ffmpeg:
        with ForwardedSignals() as signals:
            return FfmpegApply(line, layout, _child_environment(environ), signals, _worker_environment).run()
    if line.command == "info" and by_ffmpeg:
        return info_command.run(line)
    return _through_orvane_exe(line, layout, environ)


def _through_orvane_exe(line, layout, environ):
    paths = wine_paths.MessagePaths()
    tree = _pick_tree(line, layout, environ, paths)
    exe = layout.require_exe(tree)
    for name in TREES:
        paths.folder(wine_paths.to_windows(layout.dist(name)))
    play = line.command == "play"
    if play and not environ.get("DISPLAY"):
        raise exit_codes.Failure(exit_codes.USAGE, "play shows its video in a window and needs a display: DISPLAY "
                                 "is not set (run it in a desktop session, or under xvfb-run)")
    prefix = wine_prefix.ensure(environ, "x11" if play else "null")
    env = _windows_environment(_child_environment(environ), prefix, paths, sound=play)
    with ForwardedSignals() as signals:
        if line.command == "apply":
            return ExeApply(line, exe, env, paths, signals).run()
        if line.command == "plugins" and all(os.path.isfile(layout.exe(tree)) for tree in TREES):
            return _plugins_of_both_trees(line, layout, env, paths, signals)
        return _pass_through(line, layout, exe, env, paths, signals)


def _pick_tree(line, layout, environ, paths):
    """The tree whose orvane.exe can load the plug-in; win32 when there is
    none, or when it cannot be found or read (orvane.exe then says what is
    wrong)."""
    plugin = line.plugin()
    default = "win32" if os.path.isfile(layout.exe("win32")) or not os.path.isfile(layout.exe("win64")) else "win64"
    found = plugin_lookup.find(plugin.text, layout, environ) if plugin is not None and plugin.text else None
    if found is None or not os.path.isfile(found):
        return default
    found, tree = plugin_lookup.resolve(plugin.text, layout, environ)
    try:
        paths.argument(wine_paths.to_windows(found), found if plugin_lookup.is_name(plugin.text) else plugin.text)
    except wine_paths.Unrepresentable:
        pass
    return tree


def _child_environment(environ):
    env = dict(environ)
    if not _utf8_locale(environ):
        # Wine reads arguments and file names in the locale's character set;
        # in C or POSIX every non-ASCII name would arrive mangled.
        env["LC_ALL"] = "C.UTF-8"
    return env


def _worker_environment(environ, prefix, paths, sound):
    return _windows_environment(_child_environment(environ), prefix, paths, sound)


def _windows_environment(env, prefix, paths, sound):
    """env with Wine set up for prefix, and ORVANE_PLUGIN_PATH in Windows form."""
    env = wine_env.environment(env, prefix, sound)
    try:
        windows_path = plugin_lookup.windows_plugin_path(env)
    except wine_paths.Unrepresentable as reason:
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE,
                                 f"a folder of ORVANE_PLUGIN_PATH cannot be given to Windows: {reason}")
    if windows_path is not None:
        env["ORVANE_PLUGIN_PATH"] = windows_path
        for folder in windows_path.split(";"):
            paths.folder(folder)
    return env


def _utf8_locale(environ):
    # The first of these that is set decides, as in the C library.
    for name in ("LC_ALL", "LC_CTYPE", "LANG"):
        value = environ.get(name)
        if value:
            return "utf8" in value.lower().replace("-", "")
    return False


def _pass_through(line, layout, exe, env, paths, signals):
    command = wine_env.command(exe, windows_arguments(line, paths))
    out = TextLines(sys.stdout.buffer, paths, keep_all=True, filter_chatter=False)
    err = TextLines(sys.stderr.buffer, paths, keep_all=line.verbose, filter_chatter=True)
    code = run(command, env, out, err, signals)
    if signals.received is not None:
        if not err.messages:
            _say(signals.words())
        return exit_codes.for_signal(signals.received)
    if code != exit_codes.SUCCESS and all(map(chatter.is_note, err.messages)):
        _say(exit_codes.how_it_ended("orvane.exe", code))
    return code


def _plugins_of_both_trees(line, layout, env, paths, signals):
    listings = {}
    for tree in TREES:
        captured = Collector()
        err = TextLines(sys.stderr.buffer, paths, keep_all=line.verbose, filter_chatter=True)
        code = run(wine_env.command(layout.exe(tree), windows_arguments(line, paths)), env, captured, err, signals)
        if signals.received is not None:
            return exit_codes.for_signal(signals.received)
        if code != 0:  # a usage error, say: once is enough
            _show(captured.text(), paths)
            return code
        listings[tree] = plugins_listing.Listing(captured.text())
    _show(plugins_listing.merged(listings["win32"], listings["win64"]), paths)
    return exit_codes.SUCCESS


def _show(text, paths):
    for text_line in text.splitlines():
        SCREEN.line(sys.stdout.buffer, paths.rewrite(text_line))


def _asked_for_help(line):
    return line.command in ("help", "/?") or any(
        argument.kind == "option" and argument.text in ("--help", "-h") for argument in line.arguments
    )

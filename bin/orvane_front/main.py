"""The front end's steps: read the command line, pick the orvane.exe (the
plug-in's machine type decides; 32-bit otherwise), make sure it and the Wine
prefix exist, and either hand the command to orvane.exe with its files in
Windows form, or, for an OUTPUT that ffmpeg encodes, run the pipeline of
encode.py. Failures found here are one "orvane:" line and orvane.exe's exit
code for that kind of failure.
"""
import os
import sys

from . import encode, exit_codes, pe_machine, plugin_lookup, plugins_listing, wine_env, wine_paths, wine_prefix, worker_command
from .command_line import CommandLine
from .exe_run import FrameBytes, TextLines, run
from .info_lines import Collector
from .layout import TREES, Layout, Missing
from .screen import SCREEN
from .signals import ForwardedSignals
from .windows_line import windows_arguments

FRONT_END_HELP = """
bin/orvane, on Linux: the same commands and options, with Linux paths. It runs
dist/win32/orvane.exe, or dist/win64/orvane.exe for a 64-bit plug-in (read from the
DLL's PE header), under Wine in a prefix of its own, $XDG_DATA_HOME/orvane/wine
(~/.local/share/orvane/wine), made on first use. ORVANE_PLUGIN_PATH is ':'-separated
here. An OUTPUT ending in %s is encoded by this system's ffmpeg
from the frames of `apply ... -`. `play` needs a display (DISPLAY): it runs in a prefix
of its own beside the other, wine-x11, with Wine's X11 driver and its sound driver.
It shows only orvane's own lines; in addition:
  --verbose   also shows what Wine and the platform print (ALSA, GStreamer, Wine).
Exit code 127: dist/ (scripts/build-dist builds it) or Wine is missing.
"""


def main(args):
    try:
        return _main(args)
    finally:
        SCREEN.finish()


def _main(args):
    try:
        if args[:1] == ["worker"]:
            return worker_command.run(args[1:], _child_environment)
        return _run(CommandLine(args))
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
    SCREEN.line(sys.stderr.buffer, "orvane: %s" % message)


def _run(line):
    layout = Layout()
    environ = dict(os.environ)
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
    env = _child_environment(environ, prefix, paths, sound=play)

    output = line.files()[1] if line.command == "apply" and len(line.files()) == 2 else None
    with ForwardedSignals() as signals:
        if output is not None and encode.is_encoded(output.text):
            return encode.Pipeline(line, exe, env, paths, signals).run()
        if line.command == "plugins" and all(os.path.isfile(layout.exe(tree)) for tree in TREES):
            return _plugins_of_both_trees(line, layout, env, paths, signals)
        return _pass_through(line, layout, exe, env, paths, signals)


def _pick_tree(line, layout, environ, paths):
    """The tree whose orvane.exe can load the plug-in; win32 when there is
    none, or when it cannot be read (orvane.exe then says what is wrong)."""
    plugin = line.plugin()
    default = "win32" if os.path.isfile(layout.exe("win32")) or not os.path.isfile(layout.exe("win64")) else "win64"
    if plugin is None or not plugin.text:
        return default
    found = plugin_lookup.find(plugin.text, layout, environ)
    if found is None:
        return default
    try:
        tree = pe_machine.tree_for(found)
    except pe_machine.NotUsable as reason:
        named = plugin.text
        if plugin_lookup.is_name(plugin.text) and found != os.path.abspath(plugin.text):
            named = "%s (%s)" % (plugin.text, found)
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE, "the plug-in %s cannot be used: %s" % (named, reason))
    except OSError:
        return default
    try:
        paths.argument(wine_paths.to_windows(found), found if plugin_lookup.is_name(plugin.text) else plugin.text)
    except wine_paths.Unrepresentable:
        pass
    return tree


def _child_environment(environ, prefix, paths, sound):
    env = wine_env.environment(environ, prefix, sound)
    try:
        windows_path = plugin_lookup.windows_plugin_path(environ)
    except wine_paths.Unrepresentable as reason:
        raise exit_codes.Failure(exit_codes.PLUGIN_UNUSABLE,
                                 "a folder of ORVANE_PLUGIN_PATH cannot be given to Windows: %s" % reason)
    if windows_path is not None:
        env["ORVANE_PLUGIN_PATH"] = windows_path
        for folder in windows_path.split(";"):
            paths.folder(folder)
    if not _utf8_locale(environ):
        # Wine reads arguments and file names in the locale's character set;
        # in C or POSIX every non-ASCII name would arrive mangled.
        env["LC_ALL"] = "C.UTF-8"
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
    files = line.files()
    if line.command == "apply" and len(files) == 2 and files[1].text == "-":
        if os.isatty(sys.stdout.fileno()):
            raise exit_codes.Failure(exit_codes.USAGE, "OUTPUT - writes raw frames to standard output, which is a "
                                     "terminal here; pipe it into a program, or give an OUTPUT file")
        out = FrameBytes(sys.stdout.fileno(), on_broken=signals.interrupt_children)
    else:
        out = TextLines(sys.stdout.buffer, paths, keep_all=True, filter_chatter=False)
    err = TextLines(sys.stderr.buffer, paths, keep_all=line.verbose, filter_chatter=True)
    code = run(command, env, out, err, signals)
    if signals.received is not None:
        if not err.messages:
            _say("interrupted")
        return exit_codes.for_signal(signals.received)
    if code == exit_codes.WINE_CRASH and not err.messages:
        _say("orvane.exe crashed (Wine ends a crashed program with exit code 5); --verbose shows Wine's report")
    elif code == 0 and _asked_for_help(line):
        SCREEN.line(sys.stdout.buffer, FRONT_END_HELP.rstrip("\n") % ", ".join(encode.ENCODED_EXTENSIONS))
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

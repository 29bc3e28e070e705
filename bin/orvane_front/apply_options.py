"""apply's and info's options where the front end runs them itself (with
ffmpeg, orvane.exe not involved): checked with orvane.exe's rules and in
its words, so a mistake gets the same answer whoever reads INPUT.
"""
import math
import re

from . import exit_codes
from .exit_codes import Failure

DEFAULT_TIMEOUT = 30  # seconds without progress before giving up, as orvane.exe
FORCE = ("--force", "-f", "-y")
_QUIET = ("--quiet", "-q")


class ApplyOptions:
    def __init__(self):
        self.plugin = None
        self.params = []  # "NAME=VALUE" or "INDEX=VALUE", as given
        self.quiet = False
        self.force = False
        self.timeout = DEFAULT_TIMEOUT  # 0: no limit
        self.input = None
        self.output = None
        self.ffmpeg_options = []  # after `--`, once INPUT and OUTPUT are given


class InfoOptions:
    def __init__(self):
        self.timeout = DEFAULT_TIMEOUT
        self.input = None


def usage_error(message):
    return Failure(exit_codes.USAGE, f"{message} (orvane --help shows the usage)")


def parse_apply(line):
    options = ApplyOptions()
    positional = _walk(line, options, {"--plugin", "--param", "--timeout"} | set(FORCE) | set(_QUIET))
    if options.plugin is None:
        raise usage_error("apply needs --plugin FILE")
    if len(positional) < 2:
        raise usage_error("apply needs INPUT and OUTPUT")
    if len(positional) > 2:
        raise usage_error(f"unexpected argument '{positional[2]}'")
    options.input = _non_empty(positional[0], "INPUT")
    options.output = _non_empty(positional[1], "OUTPUT")
    options.ffmpeg_options = line.extras()
    return options


def parse_info(line):
    options = InfoOptions()
    positional = _walk(line, options, {"--timeout"})
    if not positional:
        raise usage_error("info needs INPUT")
    if len(positional) > 1:
        raise usage_error(f"unexpected argument '{positional[1]}'")
    options.input = _non_empty(positional[0], "INPUT")
    return options


def _walk(line, options, known):
    """Sets options from line's options; the positional arguments."""
    positional = []
    arguments = line.arguments[1:]
    index = 0
    while index < len(arguments):
        argument = arguments[index]
        index += 1
        if argument.kind in ("file", "positional"):
            positional.append(argument.text)
            continue
        if argument.kind in ("separator", "extra"):
            continue
        name = argument.option
        if name not in known:
            raise usage_error(f"unknown option '{name}' for {line.command}")
        if argument.kind == "plugin":  # --plugin=VALUE, one argument
            value, joined = argument.text, True
        else:
            joined = name.startswith("--") and "=" in argument.text
            value = argument.text.partition("=")[2] if joined else None
        if name in FORCE or name in _QUIET:
            if joined:
                raise usage_error(f"{name} takes no value")
            options.force = options.force or name in FORCE
            options.quiet = options.quiet or name in _QUIET
            continue
        if not joined and index < len(arguments) and arguments[index].kind in ("value", "plugin"):
            value = arguments[index].text
            index += 1
        if name == "--plugin":
            if options.plugin is not None:
                raise usage_error("--plugin is given twice")
            options.plugin = _required(value, name, "a plug-in file or name")
        elif name == "--param":
            options.params.append(check_param(_required(value, name, "INDEX=VALUE or NAME=VALUE"), options.params))
        else:
            options.timeout = _timeout(_required(value, name, "SECONDS"))
    return positional


def _required(value, name, what):
    if not value:
        raise usage_error(f"{name} needs {what}")
    return value


def _non_empty(value, role):
    if not value:
        raise usage_error(f"{role} is an empty argument")
    return value


def _timeout(text):
    if not text.isdigit() or len(text) > 7:
        raise usage_error(f"--timeout '{text}': expected whole seconds, 0 for no limit")
    return int(text)


def param_error(setting, reason):
    return Failure(exit_codes.BAD_PARAMETER, f"--param '{setting}': {reason}")


def check_param(setting, earlier):
    """setting, once its form is right; a Failure (exit 8) naming what is
    wrong. Whether the plug-in has the parameter is the worker's to say."""
    key, equals, value = setting.rpartition("=")  # the last '=': a value never holds one, a name might
    if not equals:
        raise param_error(setting, "expected INDEX=VALUE or NAME=VALUE, such as 0=0.5 or Amount=0.5")
    if key.isdigit():
        if len(key) > 10 or int(key) > 0xFFFFFFFF:
            raise param_error(setting, "the index is too large")
    elif not key.strip(" "):
        raise param_error(setting, "the parameter's index or name is missing")
    if ";" in key:
        raise param_error(setting, "a name cannot hold ';', which separates the settings")
    if not re.fullmatch(r"[0-9.eE+-]+", value):
        raise param_error(setting, "the value is not a number")
    try:
        number = float(value)
    except ValueError:
        raise param_error(setting, "the value is not a number") from None
    if not math.isfinite(number):
        raise param_error(setting, "the value is not a number")
    if not 0.0 <= number <= 1.0:
        raise param_error(setting, "the value must lie in 0..1")
    for other in earlier:
        other_key = other.rpartition("=")[0]
        same = other_key == key if key.isdigit() or other_key.isdigit() else other_key.lower() == key.lower()
        if same:
            raise param_error(setting, "this parameter is already set")
    return setting

"""orvane's command line as the front end needs to see it: which command,
which arguments are files (to be given to Wine in Windows form), the
plug-in, the front end's own options (--verbose, --decode), and, for apply,
what follows the files after `--` (options for ffmpeg). What orvane.exe
runs is orvane.exe's to check: the front end passes it on untouched, so both
take the same commands and options and give the same answers to mistakes.
"""

# orvane.exe's options that take a value (as `--opt VALUE` or `--opt=VALUE`).
VALUE_OPTIONS = ("--plugin", "--param", "--timeout", "--start")

# How many leading positional arguments of each command are files.
FILE_ARGUMENTS = {"apply": 2, "info": 1, "play": 1}


class Argument:
    """One argument of orvane.exe's command line. kind: "command", "option",
    "value" (of the option before it), "file", "plugin" (the value of
    --plugin), "separator" (`--`), "extra" (after the files)."""

    def __init__(self, text, kind, prefix="", option=None):
        self.text = text
        self.kind = kind
        self.prefix = prefix  # "--plugin=" when the value came joined to its option
        self.option = option  # the option's name, for options and their values


DECODERS = ("ffmpeg", "platform")  # --decode: who reads INPUT; the first is the default


class UsageError(Exception):
    """A front-end option given wrongly; str() says how."""


class CommandLine:
    def __init__(self, args):
        self.verbose = False
        self.decode = None  # as given; None when not given
        self.arguments = []
        self._parse(list(args))

    @property
    def command(self):
        first = self.arguments[0] if self.arguments else None
        return first.text if first is not None and first.kind == "command" else None

    def files(self):
        return [argument for argument in self.arguments if argument.kind == "file"]

    def plugin(self):
        for argument in self.arguments:
            if argument.kind == "plugin":
                return argument
        return None

    def extras(self):
        """What follows the files after `--` (for apply: ffmpeg's output options)."""
        return [argument.text for argument in self.arguments if argument.kind == "extra"]

    def has_option(self, *names):
        return any(argument.kind == "option" and argument.option in names for argument in self.arguments)

    def option_arguments(self, name):
        """The arguments that give option name (with their values), as written."""
        return [argument.prefix + argument.text for argument in self.arguments if argument.option == name]

    def decoder(self):
        """Who reads INPUT: "ffmpeg" or "platform"."""
        return self.decode or DECODERS[0]

    def _parse(self, args):
        # The front end's own options are taken out wherever they stand before `--`.
        if "--" in args:
            cut = args.index("--")
            head, tail = args[:cut], args[cut:]
        else:
            head, tail = args, []
        args = self._take_own_options(head) + tail
        if not args:
            return
        command = args[0]
        self.arguments.append(Argument(command, "command" if not command.startswith("-") else "option"))
        files_left = FILE_ARGUMENTS.get(command, 0) if not command.startswith("-") else 0
        options_ended = False
        index = 1
        while index < len(args):
            arg = args[index]
            index += 1
            if not options_ended and arg == "--":
                options_ended = True
                self.arguments.append(Argument(arg, "separator"))
            elif not options_ended and len(arg) > 1 and arg.startswith("-"):
                name, equals, value = arg.partition("=")
                if name == "--plugin" and equals:
                    self.arguments.append(Argument(value, "plugin", prefix="--plugin=", option=name))
                    continue
                self.arguments.append(Argument(arg, "option", option=name))
                if name in VALUE_OPTIONS and not equals and index < len(args):
                    kind = "plugin" if name == "--plugin" else "value"
                    self.arguments.append(Argument(args[index], kind, option=name))
                    index += 1
            elif files_left:
                files_left -= 1
                self.arguments.append(Argument(arg, "file"))
            else:
                self.arguments.append(Argument(arg, "extra" if options_ended else "positional"))

    def _take_own_options(self, head):
        rest = []
        index = 0
        while index < len(head):
            arg = head[index]
            index += 1
            name, equals, value = arg.partition("=")
            if arg == "--verbose":
                self.verbose = True
            elif name == "--decode":
                if not equals:
                    if index >= len(head):
                        raise UsageError(f"--decode needs {' or '.join(DECODERS)}")
                    value = head[index]
                    index += 1
                if value not in DECODERS:
                    raise UsageError(f"--decode '{value}': expected {' or '.join(DECODERS)}")
                self.decode = value
            else:
                rest.append(arg)
        return rest

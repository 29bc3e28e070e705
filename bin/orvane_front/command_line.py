"""orvane's command line as the front end needs to see it: which command,
which arguments are files (to be given to Wine in Windows form), the
plug-in, the front end's own --verbose, and, for apply, what follows the
files after `--` (options for ffmpeg). Everything else is orvane.exe's to
check: the front end passes it on untouched, so both take the same commands
and options and give the same answers to mistakes.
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


class CommandLine:
    def __init__(self, args):
        self.verbose = False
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

    def _parse(self, args):
        # --verbose is the front end's own: taken out wherever it stands before `--`.
        if "--" in args:
            cut = args.index("--")
            head, tail = args[:cut], args[cut:]
        else:
            head, tail = args, []
        self.verbose = "--verbose" in head
        args = [arg for arg in head if arg != "--verbose"] + tail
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

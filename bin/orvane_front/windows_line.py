"""orvane.exe's arguments from the user's: files and a --plugin FILE in
their Windows form, everything else as written. Each translated path is
noted in MessagePaths, so orvane.exe's messages name it as the user did.
"""
from . import exit_codes, plugin_lookup, wine_paths


def windows_arguments(line, paths, output_as=None):
    """orvane.exe's arguments: the files and a --plugin FILE in Windows
    form; everything else as the user wrote it. output_as: the file apply
    is to write instead of OUTPUT (its temporary file), named in orvane.exe's
    messages as OUTPUT."""
    result = []
    for argument in line.arguments:
        text = argument.text
        if argument.kind == "file":
            is_output = line.command == "apply" and argument is line.files()[-1] and len(line.files()) == 2
            if text and text != "-":
                written = output_as if is_output and output_as is not None else text
                text = _windows_file(written, paths, is_output, shown=text)
        elif argument.kind == "plugin" and text and not plugin_lookup.is_name(text):
            text = _windows_file(text, paths, None)
        result.append(argument.prefix + text)
    return result


def _windows_file(text, paths, is_output, shown=None):
    """text's Windows form, named shown (default: text) in messages."""
    shown = text if shown is None else shown
    try:
        windows = wine_paths.to_windows(text)
    except wine_paths.Unrepresentable as reason:
        role, code = {
            True: ("OUTPUT", exit_codes.OUTPUT_UNWRITABLE),
            False: ("INPUT", exit_codes.INPUT_UNREADABLE),
            None: ("the plug-in", exit_codes.PLUGIN_UNUSABLE),
        }[is_output]
        raise exit_codes.Failure(code, f"{role} {shown} cannot be given to Windows: {reason}")
    paths.argument(windows, shown)
    return windows

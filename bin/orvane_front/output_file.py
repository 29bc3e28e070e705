"""OUTPUT while apply makes it. It is checked before any work (orvane.exe's
codes and words), made under a temporary name beside it that carries the
front end's process id, OUTPUT.orvane-<pid>.tmp.<ext>, and renamed to OUTPUT
only at the end of the run's own success path; a file that replaces another
goes to the disk first. A signal that came before the rename wins over it.
Anything else removes the temporary file, or, where it cannot be removed (its
folder became read-only), names it in the failure's line.

A run killed outright (SIGKILL) cannot remove its file: the next run to the
same OUTPUT removes those whose owner has ended.
"""
import contextlib
import os
import re

from . import exit_codes
from .exit_codes import Failure


class OutputFile:
    def __init__(self, given, force):
        """given: OUTPUT as the user wrote it. Failure when it cannot be made."""
        self.given = given
        self.path = os.path.abspath(given)
        self.force = force
        self.replaces = self._check()
        self.temporary = None

    def _check(self):
        """Whether OUTPUT replaces a file."""
        given, path = self.given, self.path
        if os.path.isdir(path):
            raise Failure(exit_codes.OUTPUT_UNWRITABLE, f"OUTPUT {given} is a folder")
        exists = os.path.lexists(path)
        if exists and not self.force:
            raise Failure(exit_codes.OUTPUT_EXISTS, f"OUTPUT {given} exists (--force replaces it)")
        if not os.path.isdir(os.path.dirname(path)):
            raise Failure(exit_codes.OUTPUT_UNWRITABLE,
                          f"the folder of OUTPUT {given}, {os.path.dirname(given) or os.path.dirname(path)}, "
                          "does not exist")
        return exists

    @contextlib.contextmanager
    def temporary_file(self, create):
        """The temporary file's path, for the run inside the block: made
        empty (create) or only named, for a program that makes it itself.
        The block ends with commit(), or the file is removed."""
        remove_leftovers(self.path)
        self.temporary = self._name(create)
        try:
            yield self.temporary
        except Failure as failure:
            left = self._discard()
            if left:
                raise type(failure)(failure.code, f"{failure}; {left}") from None
            raise
        except BaseException:
            self._discard()
            raise

    def check_frames(self, held, expected):
        """Failure (exit 10) unless the file read back holds the frames expected."""
        if held != expected:
            raise Failure(exit_codes.OUTPUT_UNWRITABLE,
                          f"OUTPUT {self.given} holds {held if held is not None else 'none'} of {expected} frames "
                          "when read back; not written")

    def commit(self, raise_if_interrupted):
        """Renames the finished temporary file to OUTPUT. raise_if_interrupted()
        comes right before the rename, so a signal until then wins."""
        try:
            if self.replaces:
                # The file it replaces goes with the rename: the new one must be on the disk first.
                _flush_to_disk(self.temporary)
            raise_if_interrupted()
            if self.force:
                os.replace(self.temporary, self.path)
            else:
                _move_without_replacing(self.temporary, self.path)
            if self.replaces:
                _flush_to_disk(os.path.dirname(self.path))
        except FileExistsError:
            raise Failure(exit_codes.OUTPUT_EXISTS,
                          f"OUTPUT {self.given} appeared while it was being made (--force replaces it)") from None
        except OSError as error:
            raise Failure(exit_codes.OUTPUT_UNWRITABLE,
                          f"cannot move the finished file to OUTPUT {self.given}: {error.strerror}") from None

    def _name(self, create):
        stem = f"{self.path}.orvane-{os.getpid()}"
        extension = os.path.splitext(self.path)[1]
        attempt = 0
        while True:
            candidate = f"{stem}{'-' + str(attempt) if attempt else ''}.tmp{extension}"
            attempt += 1
            if not create:
                if not os.path.lexists(candidate):
                    return candidate
                continue
            try:
                os.close(os.open(candidate, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666))
                return candidate
            except FileExistsError:
                continue
            except OSError as error:
                raise Failure(exit_codes.OUTPUT_UNWRITABLE,
                              f"cannot write OUTPUT {self.given}: {error.strerror}") from None

    def _discard(self):
        """Removes the temporary file; words naming it where it stays."""
        try:
            os.unlink(self.temporary)
        except FileNotFoundError:
            pass
        except OSError as error:
            shown = os.path.join(os.path.dirname(self.given), os.path.basename(self.temporary))
            return f"its temporary file {shown} is left: it cannot be removed ({error.strerror})"
        return None


def remove_leftovers(path):
    """Removes the temporary files of earlier runs to the OUTPUT at path
    whose owner has ended (quietly: one that cannot go stays)."""
    folder, name = os.path.split(path)
    pattern = re.compile(re.escape(name) + r"\.orvane-(\d+)(?:-\d+)?\.tmp(?:\..*)?")
    try:
        entries = os.listdir(folder)
    except OSError:
        return
    for entry in entries:
        match = pattern.fullmatch(entry)
        if not match:
            continue
        leftover = os.path.join(folder, entry)
        try:
            if not _owner_alive(int(match.group(1)), os.lstat(leftover).st_mtime):
                os.unlink(leftover)
        except OSError:
            pass


def _owner_alive(pid, modified):
    """Whether process pid can be the one that last wrote a file at
    modified (seconds since the epoch): it exists and started before that.
    Unknown start times count as alive."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass  # another user's: it exists
    started = _start_time(pid)
    # A second's grace for the clock ticks' rounding; in doubt the file stays.
    return started is None or started <= modified + 1.0


def _start_time(pid):
    """When process pid started (seconds since the epoch), from /proc; None where that cannot be read."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            fields = stat.read().rsplit(b")", 1)[1].split()
        with open("/proc/stat", "rb") as system:
            boot = next(int(line.split()[1]) for line in system if line.startswith(b"btime "))
        return boot + int(fields[19]) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError, StopIteration):
        return None


def _flush_to_disk(path):
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def _move_without_replacing(source, target):
    # A link fails where a file appeared meanwhile, so nothing is replaced
    # unasked; file systems without links (FAT, some network shares) get a
    # check and a rename.
    try:
        os.link(source, target)
    except FileExistsError:
        raise
    except OSError:
        if os.path.lexists(target):
            raise FileExistsError(target) from None
        os.rename(source, target)
        return
    os.unlink(source)

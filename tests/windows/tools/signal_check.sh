#!/usr/bin/env bash
# orvane stopped from outside while it writes, as a user or a service
# manager stops it: Ctrl-C typed on its terminal (which Wine hands to the
# console control handler), SIGTERM and SIGKILL (with which Wine ends the
# process without running any of its code), on an AVI OUTPUT and on one
# that ffmpeg encodes, and Ctrl-C while the plug-in never returns from a
# frame. Ctrl-C is typed into a pseudo-terminal that is the process's
# controlling terminal, as in a shell: 64-bit Wine hands a SIGINT sent with
# kill(1) to nobody, while the typed one reaches both bitnesses. Each time
# the exit status is the documented one, an existing OUTPUT is left as it
# was, and nothing is left behind: no temporary file beside OUTPUT, no
# private folder of ffmpeg's, no ffmpeg still running.
#
# Usage: signal_check.sh BIN_DIR WORK_DIR WINE_RUN
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check_prologue.sh" "$@"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -c:v rawvideo \
  -pix_fmt bgr24 in.avi
plugin=$(win "$bin/slow_plugin.dll")
temp_folder="$WINEPREFIX/drive_c/users/$(id -un)/Temp"

# The runner: runs a command with a pseudo-terminal as its controlling
# terminal and standard input (stdout to out.txt, stderr to err.txt), waits
# until a file matching a pattern exists and half a second more, then types
# Ctrl-C (INT) or sends the signal, and prints the exit status as a shell
# reports it.
cat >run_and_stop.py <<'EOF'
import fcntl, glob, os, pty, signal, subprocess, sys, termios, time
stop, pattern, command = sys.argv[1], sys.argv[2], sys.argv[3:]
master, slave = pty.openpty()
def own_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
process = subprocess.Popen(command, stdin=slave, stdout=open('out.txt', 'w'), stderr=open('err.txt', 'w'),
                           preexec_fn=own_terminal)
os.close(slave)
deadline = time.time() + 30
while not glob.glob(pattern):
    if time.time() > deadline or process.poll() is not None:
        sys.exit(f"no {pattern} appeared (exit {process.poll()})")
    time.sleep(0.05)
time.sleep(0.5)  # frames are flowing now
if stop == 'INT':
    os.write(master, b'\x03')
else:
    os.kill(process.pid, getattr(signal, 'SIG' + stop))
try:
    code = process.wait(30)
except subprocess.TimeoutExpired:
    process.kill()
    sys.exit("did not end within 30 s")
print(128 - code if code < 0 else code)
EOF

# stop SIGNAL OUTPUT EXPECTED_STATUS EXPECTED_LINE [VAR=VALUE...]: starts
# apply over an existing OUTPUT, stops it once frames are being written, and
# checks what is left.
stop() {
  local signal=$1 output=$2 expected=$3 line=$4; shift 4
  echo "an earlier result" >"$output"
  local status
  status=$(env ORVANE_SLOW_FRAME_MS=40 "$@" python3 run_and_stop.py "$signal" "$output.orvane-*.tmp*" "$wine_run" \
    "$bin/orvane.exe" apply --force --plugin "$plugin" "$(win in.avi)" "$(win "$output")") ||
    fail "$signal $output: $status $(grep orvane err.txt)"
  [ "$status" = "$expected" ] || fail "$signal $output: exit status $status, not $expected: $(grep orvane err.txt)"
  if [ -n "$line" ]; then
    [ "$(grep -c '^orvane' err.txt)" = 1 ] || fail "$signal $output: not one line: $(grep orvane err.txt)"
    grep -q "^orvane: $line" err.txt || fail "$signal $output: $(grep orvane err.txt)"
  fi
  [ "$(cat "$output")" = "an earlier result" ] || fail "$signal $output: OUTPUT was changed"
  # ffmpeg's helper script leaves within a few tenths of a second once orvane is gone.
  local left="" waited
  for waited in $(seq 50); do
    left=$(ls | grep '\.tmp' || true; ls "$temp_folder" 2>/dev/null | grep '^orvane-' || true;
           pgrep -f "$work/" || true)
    [ -z "$left" ] && break
    sleep 0.1
  done
  [ -z "$left" ] || fail "$signal $output: left behind: $left"
}

stop INT out.avi 130 "interrupted (Ctrl-C)"
stop TERM out.avi 143 ""
stop KILL out.avi 137 ""
stop INT out.avi 130 "interrupted (Ctrl-C): stopped at once" ORVANE_SLOW_HANG_AFTER=5
stop INT out.mkv 130 "interrupted (Ctrl-C)"
stop TERM out.mkv 143 ""
stop KILL out.mkv 137 ""
echo "Ctrl-C gives 130 with one line, SIGTERM 143, SIGKILL 137; OUTPUT untouched, nothing left"

#!/usr/bin/env bash
# orvane stopped from outside while it writes, as a user or a service
# manager stops it: Ctrl-C typed on its terminal (which Wine hands to the
# console control handler), SIGTERM and SIGKILL (with which Wine ends the
# process without running any of its code), on an AVI OUTPUT and on one
# that ffmpeg encodes, Ctrl-C while the plug-in never returns from a frame,
# and Ctrl-C while a slow ffmpeg finishes OUTPUT (one that would take a
# minute, deaf to signals: orvane ends it at once rather than wait). And
# stopped from inside: a plug-in that ends the process at frame 50 of an
# encoded OUTPUT. Ctrl-C is typed into a pseudo-terminal that is the
# process's controlling terminal, as in a shell: 64-bit Wine hands a SIGINT
# sent with kill(1) to nobody, while the typed one reaches both bitnesses.
# Each time the exit status is the documented one, an existing OUTPUT is
# left as it was, and nothing is left behind: no temporary file beside
# OUTPUT, no private folder of ffmpeg's, no ffmpeg still running, no
# completion record.
#
# Usage: signal_check.sh BIN_DIR WORK_DIR WINE_RUN
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check_prologue.sh" "$@"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -c:v rawvideo \
  -pix_fmt bgr24 in.avi
slow=$(win "$bin/slow_plugin.dll")
crash=$(win "$bin/crash_plugin.dll")
temp_folder="$WINEPREFIX/drive_c/users/$(id -un)/Temp"

# An ffmpeg that reads every frame, then takes a minute to finish, deaf to
# Ctrl-C, SIGHUP and SIGTERM (as a slow preset on a long input can be).
cat >slow_ffmpeg <<SLOW
#!/bin/sh
trap '' INT HUP TERM
while [ \$# -gt 0 ] && [ "\$1" != -i ]; do shift; done
cat "\$2" >/dev/null
touch "$work/finishing"
exec sleep 60
SLOW
chmod +x slow_ffmpeg

# The runner: runs a command with a pseudo-terminal as its controlling
# terminal and standard input (stdout to out.txt, stderr to err.txt), waits
# until a file matching a pattern exists and half a second more, then types
# Ctrl-C (INT) or sends the signal (NONE: neither), and prints the exit
# status as a shell reports it and the seconds from the stop to the end.
cat >run_and_stop.py <<'RUNNER'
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
while stop != 'NONE' and not glob.glob(pattern):
    if time.time() > deadline or process.poll() is not None:
        sys.exit(f"no {pattern} appeared (exit {process.poll()})")
    time.sleep(0.05)
if stop != 'NONE':
    time.sleep(0.5)  # frames are flowing now
stopped = time.time()
if stop == 'INT':
    os.write(master, b'\x03')
elif stop != 'NONE':
    os.kill(process.pid, getattr(signal, 'SIG' + stop))
try:
    code = process.wait(30)
except subprocess.TimeoutExpired:
    process.kill()
    sys.exit("did not end within 30 s")
print(128 - code if code < 0 else code, int(time.time() - stopped))
RUNNER

# stop SIGNAL OUTPUT EXPECTED_STATUS EXPECTED_LINE [VAR=VALUE...]: starts
# apply over an existing OUTPUT, stops it once frames are being written (or
# once the file STOP_WHEN names appears; within STOP_WITHIN seconds, when
# given), and checks what is left. The plug-in is the slow one, or
# STOP_PLUGIN.
stop() {
  local signal=$1 output=$2 expected=$3 line=$4; shift 4
  echo "an earlier result" >"$output"
  local result status seconds
  result=$(env ORVANE_SLOW_FRAME_MS=40 "$@" python3 run_and_stop.py "$signal" "${STOP_WHEN:-$output.orvane-*.tmp*}" \
    "$wine_run" "$bin/orvane.exe" apply --force --plugin "${STOP_PLUGIN:-$slow}" \
    --completion-record "$(win record.txt)" "$(win in.avi)" "$(win "$output")") ||
    fail "$signal $output: $result $(grep orvane err.txt)"
  read -r status seconds <<<"$result"
  [ "$status" = "$expected" ] || fail "$signal $output: exit status $status, not $expected: $(grep orvane err.txt)"
  if [ -n "$line" ]; then
    [ "$(grep -c '^orvane' err.txt)" = 1 ] || fail "$signal $output: not one line: $(grep orvane err.txt)"
    grep -q "^orvane: $line" err.txt || fail "$signal $output: $(grep orvane err.txt)"
  fi
  [ "$(cat "$output")" = "an earlier result" ] || fail "$signal $output: OUTPUT was changed"
  [ ! -e record.txt ] || fail "$signal $output: a completion record was left"
  if [ -n "${STOP_WITHIN:-}" ] && [ "$seconds" -ge "$STOP_WITHIN" ]; then
    fail "$signal $output: ended $seconds s after the stop, not within $STOP_WITHIN s"
  fi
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
stop INT out.avi 130 "interrupted (Ctrl-C): stopped at once, since the plug-in .*slow_plugin.dll has not returned" \
  ORVANE_SLOW_HANG_AFTER=5
stop INT out.mkv 130 "interrupted (Ctrl-C)"
stop TERM out.mkv 143 ""
stop KILL out.mkv 137 ""
STOP_WHEN=$work/finishing STOP_WITHIN=5 stop INT out.mkv 130 "interrupted (Ctrl-C)" ORVANE_SLOW_FRAME_MS=1 \
  ORVANE_FFMPEG="$work/slow_ffmpeg"
STOP_PLUGIN=$crash stop NONE out.mp4 12 \
  "the plug-in .*crash_plugin.dll ended the process in FF_PROCESSFRAME after 50 frames: it called ExitProcess(0)" \
  ORVANE_CRASH_HOW=ExitProcess ORVANE_CRASH_AFTER=50
echo "Ctrl-C gives 130 with one line (also while a slow ffmpeg finishes), SIGTERM 143, SIGKILL 137, a plug-in" \
  "that ends the process 12; OUTPUT untouched, nothing left"

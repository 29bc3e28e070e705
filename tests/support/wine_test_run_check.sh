#!/usr/bin/env bash
# scripts/wine-test-run with a stand-in for Wine: a program Wine lost as it
# started (its launcher's "ShellExecuteEx failed: Internal error.") is
# started again, at most three times in all, and what every start wrote
# passes through; a program that ran and failed, or a launcher's other
# failures, are the answer at once, exit code and all.
# usage: wine_test_run_check.sh SCRIPTS_DIR SCRATCH_DIR
set -u
scripts=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
failures=0

# The stand-in: the Nth start (counted in $scratch/starts) answers as the
# space-separated list $ANSWERS says: lost, refused, or an exit code.
cat > "$scratch/runner" <<'RUNNER'
#!/usr/bin/env bash
n=$(( $(cat "$SCRATCH/starts" 2>/dev/null || echo 0) + 1 ))
echo $n > "$SCRATCH/starts"
read -r -a answers <<< "$ANSWERS"
answer=${answers[n - 1]:-${answers[-1]}}
case $answer in
  lost) printf 'Application could not be started, or no application associated with the specified file.\r\nShellExecuteEx failed: Internal error.\r\n\n'; exit 1 ;;
  refused) printf 'Application could not be started, or no application associated with the specified file.\r\nShellExecuteEx failed: File not found.\r\n\n'; exit 1 ;;
  *) echo "start $n of $*"; echo "its stderr" >&2; exit "$answer" ;;
esac
RUNNER
chmod +x "$scratch/runner"

check() {  # name answers expected-exit expected-starts expected-line
  local name=$1 answers=$2 code=$3 starts=$4 line=$5
  rm -f "$scratch/starts"
  SCRATCH=$scratch ANSWERS=$answers ORVANE_WINE_RUNNER=$scratch/runner \
    "$scripts/wine-test-run" prog.exe --flag > "$scratch/out" 2> "$scratch/err"
  local rc=$?
  local got_starts; got_starts=$(cat "$scratch/starts")
  if [ $rc -ne $code ] || [ "$got_starts" != $starts ] || ! grep -qxF -- "$line" "$scratch/out"; then
    echo "FAIL $name: exit $rc (want $code), $got_starts starts (want $starts), stdout:"; cat "$scratch/out"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

check ran_at_once        "0"              0 1 "start 1 of prog.exe --flag"
check ran_and_failed     "3"              3 1 "start 1 of prog.exe --flag"
check lost_once          "lost 0"         0 2 "start 2 of prog.exe --flag"
check lost_then_failed   "lost 5"         5 2 "start 2 of prog.exe --flag"
check lost_every_time    "lost"           1 3 $'ShellExecuteEx failed: Internal error.\r'
check launcher_refused   "refused 0"      1 1 $'ShellExecuteEx failed: File not found.\r'
# A lost start's words stay in the output, with the start that followed.
check lost_start_shown   "lost 0"         0 2 $'ShellExecuteEx failed: Internal error.\r'

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }

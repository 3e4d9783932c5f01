#!/usr/bin/env bash
# Drives scripts/redizad-dev once, headless, on a copy of the sample release and module: a changed
# module line's log output shows in the restarted shell; a module error names its file and line in
# the terminal; a change that does not compile is reported with file and line and leaves the running
# shell alone; stopping the loop stops the servers and the shell. Bounds are generous (a loaded
# machine); nothing here is timed.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
BOUND=${DEV_TEST_BOUND:-120}
work=$(mktemp -d)
source "$source_dir/scripts/dev-sandbox.sh"
finish() {
  [ -n "$dev_pid" ] && { kill -TERM "$dev_pid" 2>/dev/null; wait "$dev_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap finish EXIT

dev_sandbox_start "$source_dir" "$work" "$build"
entry=$work/module/Hotfix/AppEnterPoint.lua
log=$work/out/shell.log
out=$work/dev.out

give_up() {
  echo "FAIL: $*"
  echo "---- the loop's output (last 80 lines) ----"
  tail -n 80 "$out"
  exit 1
}

# Waits until FILE holds TEXT at least N times.
wait_for() {  # file text [n]
  local rc=0
  dev_wait_for "$1" "$2" "${3:-1}" "$BOUND" || rc=$?
  [ "$rc" -ne 2 ] || give_up "the loop stopped while waiting for \"$2\""
  [ "$rc" -ne 1 ] || give_up "\"$2\" did not show within $BOUND s"
}

wait_for "$log" "IL.CallHotfixMethods Start: [UserReady]"
echo "the first start reached UserReady"

# A changed module line, seen in the restarted shell.
sed -i 's|"AppEnterPoint.Run version="|"AppEnterPoint.Run devloop-test version="|' "$entry"
grep -qF 'devloop-test' "$entry" || give_up "the module's entry line was not found to change"
wait_for "$log" "[Hotfix] AppEnterPoint.Run devloop-test version="
wait_for "$out" "dev: published in"
echo "the changed line shows after a restart"

# A module error: the message and the trace name the module's file and line.
sed -i 's|^    Hotfix.host = host$|    Hotfix.host = host\n    error("devloop-test boom")|' "$entry"
line=$(grep -n 'devloop-test boom' "$entry" | cut -d: -f1)
[ -n "$line" ] || give_up "the error line was not placed"
wait_for "$out" "Hotfix/AppEnterPoint.lua:$line: devloop-test boom"
wait_for "$out" "Hotfix/AppEnterPoint.lua:$line: in function"
echo "the module error names Hotfix/AppEnterPoint.lua:$line"

# A change that does not compile: reported with file and line; the shell is not restarted.
restarts=$(grep -c '^dev: published in' "$out")
sed -i "${line}s|.*|    error(\"devloop-test boom\"))|" "$entry"
wait_for "$out" "the change does not pack"
grep -qF "Hotfix/AppEnterPoint.lua:$line:" <(grep -F 'module does not compile' "$out") ||
  give_up "the compile error does not name Hotfix/AppEnterPoint.lua:$line"
[ "$(grep -c '^dev: published in' "$out")" -eq "$restarts" ] || give_up "a change that does not pack restarted the shell"
echo "the compile error names Hotfix/AppEnterPoint.lua:$line and the shell runs on"

# Stopping the loop stops what it started.
kill -TERM "$dev_pid"
wait "$dev_pid" 2>/dev/null
dev_pid=""
sleep 0.5
if pgrep -f -- "--home $work/home" > /dev/null || pgrep -f -- "--root $work/out/release/hotupdate" > /dev/null; then
  give_up "the shell or the devserver outlived the loop"
fi
echo "PASS"

#!/usr/bin/env bash
# How long `make dev` takes from a saved change of a module line to that change in the running game:
# runs scripts/redizad-dev headless on a copy of the sample release and module, then DEV_RUNS times
# rewrites the text of the line the module logs from its entry (Hotfix/AppEnterPoint.lua) and takes
# the time from the file's write to the new text in the restarted shell's log (looked at every 10 ms).
# Prints one line per run and the loop's own lines; the wall clock of this machine, under its load.
#
#   BUILD=build   DEV_RUNS=3   DEV_BOUND=60 (seconds one run may take before it counts as failed)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${DEV_RUNS:-3}
BOUND=${DEV_BOUND:-60}
work=$(mktemp -d)
source scripts/dev-sandbox.sh
finish() {
  [ -n "$dev_pid" ] && { kill -TERM "$dev_pid" 2>/dev/null; wait "$dev_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap finish EXIT

dev_sandbox_start . "$work" "$BUILD"
entry=$work/module/Hotfix/AppEnterPoint.lua
log=$work/out/shell.log

# Waits until the shell's log holds $1 at least $2 times (default 1).
wait_for() {
  local rc=0
  dev_wait_for "$log" "$1" "${2:-1}" "$BOUND" || rc=$?
  [ "$rc" -ne 2 ] || { cat "$work/dev.out" >&2; echo "dev-loop: the loop stopped" >&2; exit 1; }
  [ "$rc" -ne 1 ] || { echo "dev-loop: \"$1\" did not show within $BOUND s" >&2; exit 1; }
}

for run in $(seq 1 "$RUNS"); do
  # Each change is made on a shell that has come up completely.
  wait_for "IL.CallHotfixMethods Start: [UserReady]" "$run"
  sleep 1
  mark="AppEnterPoint.Run bench$run"
  sed -i "s|\"AppEnterPoint.Run[^\"]*version=\"|\"$mark version=\"|" "$entry"
  saved=$(date +%s.%N)
  wait_for "[Hotfix] $mark version="
  shown=$(date +%s.%N)
  awk -v a="$saved" -v b="$shown" -v r="$run" 'BEGIN { printf "run %d: saved to shown in %.2f s\n", r, b - a }'
done
grep '^dev: ' "$work/dev.out"

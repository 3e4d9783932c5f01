#!/usr/bin/env bash
# The surface probe in the shipped program: the sample release with the probe laid over its module
# (tests/e2e/surface_probe), packed, served and run by scripts/demo in redizad-shell until UserReady.
# Every probe call must succeed. PROBE_LOG=file keeps the probe's lines (they are printed either way).
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/samples"
cp -r "$source_dir/samples/release" "$source_dir/samples/keys" "$work/samples/"
cp -r "$source_dir/module" "$work/module"
cp -r "$source_dir/tests/e2e/surface_probe/." "$work/module/"

DEMO_RELEASE="$work/samples/release" DEMO_OUT="$work/out" DEMO_HOME="$work/home" BUILD="$build" DEMO_TIMEOUT=90 \
  bash "$source_dir/scripts/demo" > "$work/summary" 2>&1
code=$?
log="$work/out/shell.log"
[ -f "$log" ] || { cat "$work/summary"; echo "surface probe: the shell wrote no log"; exit 1; }
grep -F '[probe]' "$log" > "$work/probe.log"
# What the calls made the shell log: the ad reaching the module, the printed numbers.
grep -F -e 'OnAdShow' -e 'Base64StringToInt32s: ' "$log" | grep -v -F '[probe]' >> "$work/probe.log"
if [ -n "${PROBE_LOG:-}" ]; then cp "$work/probe.log" "$PROBE_LOG"; fi
cat "$work/probe.log"
[ "$code" -eq 0 ] || { cat "$work/summary"; echo "surface probe: the demo exited with $code"; exit 1; }
grep -q '\[probe\] done: [0-9]* calls, 0 failed' "$work/probe.log" || { echo "surface probe: a call failed or the probe did not finish"; exit 1; }
grep -q 'OnAdShow' "$work/probe.log" || { echo "surface probe: ShowAdSucc did not reach the module"; exit 1; }
echo "surface probe: every call succeeded"

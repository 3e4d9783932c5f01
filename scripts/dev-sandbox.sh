# Sourced by bench/dev-loop.sh and tests/e2e/dev_loop.sh: scripts/redizad-dev on a copy of the sample
# release, its signing key and the module, so that they can change module lines freely.
#   dev_sandbox_start SOURCE_DIR WORK BUILD   copies into WORK (WORK/module/... is the module), starts
#                                             the loop headless with its output in WORK/dev.out and its
#                                             log in WORK/out/shell.log; sets dev_pid
#   dev_wait_for FILE TEXT N BOUND            waits until FILE holds TEXT at least N times: 0, or 1
#                                             after BOUND seconds, 2 when the loop has stopped
dev_pid=""

dev_sandbox_start() {
  local source_dir=$1 work=$2 build=$3
  cp -r "$source_dir/samples/release" "$work/release"
  cp -r "$source_dir/samples/keys" "$work/keys"
  cp -r "$source_dir/module" "$work/module"
  sed -i 's|"../../module"|"../module"|' "$work/release/release.json"
  HEADLESS=1 BUILD="$build" DEV_RELEASE="$work/release" DEV_OUT="$work/out" DEV_HOME="$work/home" \
    bash "$source_dir/scripts/redizad-dev" > "$work/dev.out" 2>&1 &
  dev_pid=$!
}

dev_wait_for() {
  local file=$1 text=$2 n=$3 deadline=$(( $(date +%s) + $4 )) seen
  while seen=$(grep -cF -- "$text" "$file" 2>/dev/null); [ "${seen:-0}" -lt "$n" ]; do
    kill -0 "$dev_pid" 2>/dev/null || return 2
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}

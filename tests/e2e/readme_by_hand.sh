#!/usr/bin/env bash
# Every command block of README.md, run as it is written and in the order it is written, read from the
# README at run time so the two cannot drift. What differs from a reader's terminal: the commands run
# in a copy of the repository root (`build` linked to the build folder under test), "/tmp/" is a
# temporary folder of this run, and the port 8181 is a free one (one per section). A block the test
# cannot run is marked in the README by a comment on the line before it:
#   <!-- readme-test: skip: REASON -->
# and one whose output must show a text:
#   <!-- readme-test: expect: TEXT -->
# Every command must succeed, and every run of the shell must reach its exit stage. A block that would
# install packages or build (make, apt-get, sudo, scripts/install-deps) and is not marked fails the
# test rather than run.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
readme=$source_dir/README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# The blocks, each as blocks/N.sh with its indentation removed, and an index line per block:
# N, line, section, skip reason, expected text, apart by the unit separator (empty fields kept).
mkdir -p "$work/blocks" "$work/root" "$work/tmp"
awk -v dir="$work/blocks" '
  function field(text, key) { return match(text, "<!-- readme-test: " key ": [^>]*-->") ? substr(text, RSTART + length("<!-- readme-test: " key ": "), RLENGTH - length("<!-- readme-test: " key ": ") - 4) : "" }
  /^#+ / && !inside { section = $0; sub(/^#+ /, "", section) }
  !inside && /^[ \t]*<!-- readme-test: / {
    s = field($0, "skip"); if (s != "") skip = s
    e = field($0, "expect"); if (e != "") expect = e
    next
  }
  !inside && /^[ \t]*```/ {
    inside = 1; n++; indent = $0; sub(/```.*/, "", indent)
    printf "%d\037%d\037%s\037%s\037%s\n", n, NR, section, skip, expect
    skip = ""; expect = ""; file = dir "/" n ".sh"; printf "" > file
    next
  }
  inside && /^[ \t]*```[ \t]*$/ { inside = 0; close(file); next }
  inside { line = $0; if (substr(line, 1, length(indent)) == indent) line = substr(line, length(indent) + 1); print line >> file; next }
  { skip = ""; expect = "" }
' "$readme" > "$work/index"
[ -s "$work/index" ] || { echo "FAIL: no command blocks found in README.md"; exit 1; }

# The repository root as the README's commands see it: a copy of the sources (the commands copy and
# edit folders of it, and `cp -r` of a link would edit the real sources through it) and a link to the
# build folder, which they only read.
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  [ -e "$entry" ] || continue
  case $(basename "$entry") in build* | .git) continue ;; esac
  cp -a "$entry" "$work/root/"
done
ln -s "$build" "$work/root/build"

# One script that runs the blocks in one shell, so background jobs and their numbers carry from one
# block to the next as in a terminal. `kill` waits for what it stopped, so the next section's server
# never meets a dying one.
driver=$work/driver.sh
cat > "$driver" <<'EOF'
set -e
trap 'for pid in $(jobs -p); do builtin kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
kill() {
  builtin kill "$@" || return
  local arg
  for arg in "$@"; do case $arg in -*) ;; *) wait "$arg" 2>/dev/null || true ;; esac; done
}
EOF
echo "README.md command blocks:"
runs=0
last_section=""
port=""
while IFS=$'\037' read -r n line section skip expect; do
  if [ -n "$skip" ]; then
    printf '  block %d (line %d, "%s"): skipped: %s\n' "$n" "$line" "$section" "$skip"
    continue
  fi
  if grep -qE '(^|[;&|(] *)(sudo|apt|apt-get|make)( |$)|scripts/install-deps' "$work/blocks/$n.sh"; then
    printf '  block %d (line %d, "%s"): FAIL: it installs or builds; mark it <!-- readme-test: skip: REASON -->\n' \
      "$n" "$line" "$section"
    exit 1
  fi
  printf '  block %d (line %d, "%s"): runs\n' "$n" "$line" "$section"
  [ "$section" = "$last_section" ] || port=$(free_port)
  last_section=$section
  sed -e "s|/tmp/|$work/tmp/|g" -e "s|8181|$port|g" "$work/blocks/$n.sh" > "$work/blocks/$n.run"
  runs=$((runs + $(grep -c 'redizad-shell ' "$work/blocks/$n.run" || true)))
  {
    echo "echo '### block $n'"
    echo "source '$work/blocks/$n.run' > '$work/blocks/$n.out' 2>&1"
    echo "cat '$work/blocks/$n.out'"
  } >> "$driver"
  [ -z "$expect" ] || printf '%s\n' "$n"$'\t'"$expect" >> "$work/expects"
done < "$work/index"

cd "$work/root"
output=$(bash "$driver" 2>&1)
code=$?
failed=0
if [ "$code" -ne 0 ]; then
  last=$(echo "$output" | grep '^### block' | tail -1 | sed 's/^### block //')
  echo "FAIL: a command of block $last failed (exit $code):"
  cat "$work/blocks/$last.out" 2>/dev/null | tail -40
  failed=1
fi
reached=$(echo "$output" | grep -c "^redizad-shell: reached " || true)
if [ "$reached" -ne "$runs" ]; then
  echo "FAIL: $reached of the $runs runs of redizad-shell reached their exit stage"
  failed=1
fi
if [ -f "$work/expects" ]; then
  while IFS=$'\t' read -r n expect; do
    grep -qF -- "$expect" "$work/blocks/$n.out" 2>/dev/null || { echo "FAIL: block $n did not show \"$expect\""; failed=1; }
  done < "$work/expects"
fi
echo "$output" | grep '^### block\|^redizad-shell: reached '
if [ "$failed" -ne 0 ]; then
  echo "--- output"
  echo "$output" | tail -80
  exit 1
fi
echo "README command blocks: ok ($runs runs of the shell)"

#!/usr/bin/env bash
# The README's by-hand commands, run as written: the first block under "## By hand", with the build
# folder, a temporary folder for /tmp/rz and a free port for 8181 put in. They must reach the module's
# entry.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'kill %1 2>/dev/null; rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
awk '/^## By hand/ { on = 1 } on && /^```$/ { n++; next } on && n == 1 { print }' "$source_dir/README.md" |
  sed -e "s|build/|$build/|g" -e "s|/tmp/rz|$work/rz|g" -e "s|8181|$port|g" \
      -e "s|^$build/tools/devserver/redizad-devserver \(.*\) &\$|$build/tools/devserver/redizad-devserver \1 > $work/devserver.log \&\nsleep 1|" \
  > "$work/commands.sh"
grep -q "redizad-shell" "$work/commands.sh" || { echo "FAIL: no commands found in README.md"; exit 1; }
cd "$source_dir"
output=$(bash "$work/commands.sh" 2>&1)
echo "$output" | grep '^redizad-shell: '
if ! echo "$output" | grep -q "redizad-shell: reached the module's entry"; then
  echo "FAIL: the README's commands did not reach the module's entry"
  echo "$output" | tail -40
  cat "$work/commands.sh"
  exit 1
fi
echo "README by-hand commands: ok"

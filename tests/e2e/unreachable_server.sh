#!/usr/bin/env bash
# The shell against a server it cannot reach: nothing listening on the package's port, and a port
# where something listens that is not the game server (it takes the connection and closes it). Each
# attempt writes one line with the address, what failed, the attempts so far and the next try; the
# waits grow, so a few seconds bring a few lines, not thousands; the time-out names the stage and the
# address. And a devserver asked for a port in use names that port.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
closer_pid=""
holder_pid=""
trap '[ -n "$closer_pid" ] && kill "$closer_pid" 2>/dev/null; [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# A listener on 127.0.0.1 that writes its port to $1 once it listens; with "close" it takes each
# connection and closes it at once, otherwise it only holds the port.
listener() {
  python3 - "$1" "$2" <<'EOF' &
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    c, _ = s.accept()
    if sys.argv[2] == "close":
        c.close()
EOF
}
wait_for_file() {
  for _ in $(seq 1 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

# case name, port: the shell runs on a package pointed at http://127.0.0.1:PORT for $limit seconds
# (long enough for a loaded machine to get through the boot to a few attempts).
limit=10
check_unreachable() {
  local name=$1 port=$2
  local address="http://127.0.0.1:$port/api/upgrade/check"
  "$build/tools/pack/redizad-pack" release "$source_dir/samples/release" --out "$work/$name" \
    --server-url "http://127.0.0.1:$port" > /dev/null || { fail "$name: pack failed"; return; }
  "$build/apps/shell/redizad-shell" --package "$work/$name/package" --home "$work/$name-home" --headless \
    --exit-on run --timeout "$limit" > "$work/$name.out" 2> "$work/$name.err"
  local code=$?
  [ "$code" -eq 3 ] || fail "$name: exit code $code, not 3 (timed out)"
  local attempts
  attempts=$(grep -c "^\[W\] upgrade check: $address failed: .*; [0-9]* attempts\? so far, next try \(at once\|in [0-9.]* s\)$" "$work/$name.err" || true)
  # The waits grow from 0.5 s: in 10 s some 6 attempts; a loaded machine makes fewer, never more.
  if [ "$attempts" -lt 1 ] || [ "$attempts" -gt 12 ]; then
    fail "$name: $attempts attempt lines for $address (expected a few)"
  fi
  local lines
  lines=$(cat "$work/$name.out" "$work/$name.err" | wc -l)
  [ "$lines" -lt 200 ] || fail "$name: $lines lines in $limit s"
  grep -q "^redizad-shell: timed out after $limit.00 s waiting for the module's entry, in stage \"upgrade check\"; upgrade check of $address: [0-9]* attempts failed, the last: " "$work/$name.err" ||
    fail "$name: the time-out does not name the stage and the address"
  if [ "$failures" -ne 0 ]; then cat "$work/$name.err" | cut -c1-300; fi
  echo "$name: $attempts attempt lines; $(grep '^redizad-shell: timed out' "$work/$name.err" | cut -c1-300)"
}

check_unreachable no-server "$(free_port)"

listener "$work/closer.port" close
closer_pid=$!
wait_for_file "$work/closer.port" || { echo "FAIL: the listener did not start"; exit 1; }
check_unreachable wrong-port "$(cat "$work/closer.port")"

# A port in use: the devserver says which.
listener "$work/holder.port" hold
holder_pid=$!
wait_for_file "$work/holder.port" || { echo "FAIL: the listener did not start"; exit 1; }
busy=$(cat "$work/holder.port")
"$build/tools/pack/redizad-pack" release "$source_dir/samples/release" --out "$work/served" > /dev/null
"$build/tools/devserver/redizad-devserver" --root "$work/served/hotupdate" --settings "$work/served/devserver.json" \
  --port "$busy" > "$work/devserver.out" 2> "$work/devserver.err"
code=$?
[ "$code" -eq 1 ] || fail "busy port: the devserver exited with $code, not 1"
grep -q "^redizad-devserver: cannot listen on 127.0.0.1:$busy: " "$work/devserver.err" ||
  fail "busy port: the devserver's error does not name port $busy: $(cat "$work/devserver.err")"
echo "busy port: $(cat "$work/devserver.err")"

[ "$failures" -eq 0 ] || exit 1
echo "unreachable server: ok"

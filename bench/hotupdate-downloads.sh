#!/usr/bin/env bash
# The hot-update download measure: FILES small server-only files (BYTES each) downloaded by a cold start
# of the shell, headless, from nginx on loopback (or the devserver), against curl fetching the same
# files from the same server followed by a sync.
#
#   bench/hotupdate-downloads.sh [FILES] [BYTES] [SETTINGS] [SERVER]
#     FILES=3000, BYTES=4096
#     SETTINGS: "sample" (the sample's build settings: 8 in flight, keep-alive), "defaults" (the
#               settings' defaults: one at a time, a new connection each) or "IN:on|off"
#               (downloadsInFlight IN, httpKeepAlive on or off)
#     SERVER:   "nginx" (default) or "devserver" (the devserver serves the files as well)
#   BUILD=build (tools from there), REPO=. (sources, samples and module from there), OUT=$BUILD/download-bench
#
# The shell's figure runs from the frame that logs the first "【开始】下载更新文件" to the end of the frame
# that logs the last "【完成】下载" (its --trace-frames file), so the bar's fill after the last file and
# the hand-over are not counted: every file requested, verified, flushed, in place and recorded. The
# reference: `curl --parallel --parallel-max 8` over the same files (with -K, one output per file),
# then `sync -f` of their folder; and the same with plain `curl -K` (one after another, one kept
# connection). Figures depend on the machine and its load (the disk's flushes above all).
set -euo pipefail
FILES=${1:-3000}; BYTES=${2:-4096}; SETTINGS=${3:-sample}; SERVER=${4:-nginx}
BUILD=$(realpath "${BUILD:-build}")
REPO=$(realpath "${REPO:-.}")
OUT=$(realpath -m "${OUT:-$BUILD/download-bench}")
pack=$BUILD/tools/pack/redizad-pack
devserver=$BUILD/tools/devserver/redizad-devserver
shell=$BUILD/apps/shell/redizad-shell
for tool in "$pack" "$devserver" "$shell"; do
  [ -x "$tool" ] || { echo "hotupdate-downloads: $tool is missing; build first" >&2; exit 1; }
done
rm -rf "$OUT" && mkdir -p "$OUT"
release=$OUT/release
mode=$SETTINGS; [ "$mode" = sample ] && mode=""
python3 "$(dirname "$0")/make-download-release.py" "$REPO" "$OUT/src" "$FILES" "$BYTES" $mode
"$pack" release "$OUT/src" --out "$release" > "$OUT/pack.log"
"$devserver" --root "$release/hotupdate" --settings "$release/devserver.json" --port 0 > "$OUT/devserver.log" 2>&1 &
devserver_pid=$!
nginx_pid=""
stop_servers() {
  kill -TERM $devserver_pid 2>/dev/null; wait $devserver_pid 2>/dev/null || true
  if [ -n "$nginx_pid" ]; then kill -TERM "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null || true; fi
}
trap stop_servers EXIT
port=""
for _ in $(seq 1 100); do
  port=$(sed -n '1s|^listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$OUT/devserver.log" 2>/dev/null || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$OUT/devserver.log" >&2; echo "hotupdate-downloads: the devserver did not start" >&2; exit 1; }
"$pack" release "$OUT/src" --out "$release" --server-url "http://127.0.0.1:$port" > "$OUT/pack.log"
hot="http://127.0.0.1:$port/hotupdate/1/"
if [ "$SERVER" = nginx ]; then
  nginx_dir=$OUT/nginx
  mkdir -p "$nginx_dir/temp"
  nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat > "$nginx_dir/nginx.conf" <<CONF
worker_processes 1;
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/error.log;
events { worker_connections 256; }
http {
  client_body_temp_path $nginx_dir/temp/body;
  proxy_temp_path $nginx_dir/temp/proxy;
  fastcgi_temp_path $nginx_dir/temp/fastcgi;
  uwsgi_temp_path $nginx_dir/temp/uwsgi;
  scgi_temp_path $nginx_dir/temp/scgi;
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  access_log off;
  server {
    listen 127.0.0.1:$nginx_port;
    location /hotupdate/ { alias $release/hotupdate/1/; }
  }
}
CONF
  nginx -p "$nginx_dir" -c "$nginx_dir/nginx.conf" -g 'daemon off;' 2> "$nginx_dir/stderr.log" &
  nginx_pid=$!
  hot="http://127.0.0.1:$nginx_port/hotupdate/"
  for _ in $(seq 1 100); do curl -s -o /dev/null "${hot}ablist.txt" && break; sleep 0.1; done
  curl -s -f -X POST -o /dev/null "http://127.0.0.1:$port/_control/upgrade?url=$hot"
fi

home=$OUT/home
sync
"$shell" --package "$release/package" --home "$home" --headless --exit-on run --timeout 900 \
  --log "$OUT/shell.log" --trace-frames "$OUT/frames.txt" > "$OUT/shell.out" 2> "$OUT/shell.err" \
  || { tail "$OUT/shell.err" >&2; echo "hotupdate-downloads: the shell did not reach the module" >&2; exit 1; }
shell_figure=$(python3 - "$OUT/frames.txt" <<'PY'
import re, sys
first = last = None
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"frame\s+(\d+)\s+at\s+([0-9.]+) ms\s+work\s+([0-9.]+) ms", line)
    if not m:
        continue
    frame, at, work = int(m.group(1)), float(m.group(2)), float(m.group(3))
    if first is None and "【开始】下载更新文件" in line:
        first = (frame, at)
    if "【完成】下载" in line:
        last = (frame, at + work)
print("%.3f s over %d frames" % ((last[1] - first[1]) / 1000, last[0] - first[0] + 1))
PY
)
arrived=$(grep -c '【完成】下载' "$OUT/shell.log" || true)

# The same files (the server-only ones the shell downloaded) with curl, then a sync of their folder.
grep -v '^$' "$release/hotupdate/1/ablist.txt" | awk -F'|' -v hot="$hot" -v dir="$OUT/curl" '
  $4 == "apk" || $4 == "bin" { f = ($4 == "apk") ? $1 "_" $2 "." $4 : $1 "." $4; print "url = \"" hot f "\"\noutput = \"" dir "/" f "\"" }' \
  > "$OUT/curl.cfg"
now() { date +%s.%N; }
mkdir -p "$OUT/curl"; sync
t0=$(now); curl -s --parallel --parallel-max 8 -K "$OUT/curl.cfg" > /dev/null 2>&1; sync -f "$OUT/curl"; t1=$(now)
rm -rf "$OUT/curl"; mkdir -p "$OUT/curl"; sync
t2=$(now); curl -s -K "$OUT/curl.cfg" > /dev/null 2>&1; sync -f "$OUT/curl"; t3=$(now)
echo "$FILES files of $BYTES bytes, settings $SETTINGS, from $SERVER: shell $shell_figure ($arrived arrived);" \
  "curl --parallel-max 8 + sync $(python3 -c "print(f'{$t1 - $t0:.3f}')") s;" \
  "curl one after another + sync $(python3 -c "print(f'{$t3 - $t2:.3f}')") s"

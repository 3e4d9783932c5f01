#!/usr/bin/env bash
# nginx with the repository's caching rules (tools/devserver/nginx/redizad-hotupdate.conf) in front of
# the devserver, as a CDN would stand: the shell checks and downloads through it while releases are
# published. Each release is seen whole and consistent, by the shell and by curl: a client that read a
# release's list finishes on that release although the next is published meanwhile, the next start
# takes the new one, cached release files stay byte for byte their release's, and the pointer, the
# upgrade check and error answers are never cached. Skips (77) only when nginx is not installed.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
nginx=${REDIZAD_NGINX:-/usr/sbin/nginx}
[ -x "$nginx" ] || { echo "SKIP: $nginx is not installed (scripts/install-deps installs nginx-light)"; exit 77; }
pack=$build/tools/pack/redizad-pack
devserver=$build/tools/devserver/redizad-devserver
shell=$build/apps/shell/redizad-shell
work=$(mktemp -d)
devserver_pid=""
nginx_pid=""
shell_pid=""
cleanup() {
  for pid in $shell_pid $nginx_pid $devserver_pid; do
    kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$work"/devserver.log "$work"/nginx/access.log "$work"/nginx/error.log "$work"/shell-*.err; do
    [ -f "$f" ] && { echo "--- $f"; tail -30 "$f"; }
  done
  exit 1
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# Waits (at most 30 s) until `$@` succeeds.
wait_for() {
  for _ in $(seq 1 300); do "$@" && return 0; sleep 0.1; done
  return 1
}

hot=$work/out/hotupdate
nginx_port=$(free_port)
edge=http://127.0.0.1:$nginx_port
"$pack" release "$source_dir/samples/release" --out "$work/out" --server-url "$edge" > "$work/pack.log" 2>&1 ||
  fail "the sample does not pack"
"$devserver" --root "$hot" --settings "$work/out/devserver.json" --port 0 --hotupdate-url "$edge/hotupdate/" \
  > "$work/devserver.log" 2>&1 &
devserver_pid=$!
origin_port() { sed -n '1s|^listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/devserver.log"; }
has_port() { [ -n "$(origin_port)" ]; }
wait_for has_port || fail "the devserver did not start"
origin=http://127.0.0.1:$(origin_port)

mkdir -p "$work/nginx/cache"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
user $(id -un) $(id -gn);
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  log_format cached '\$uri \$status \$upstream_cache_status';
  access_log $work/nginx/access.log cached;
  upstream redizad_origin { server 127.0.0.1:$(origin_port); }
  proxy_cache_path $work/nginx/cache levels=1:2 keys_zone=redizad_releases:1m max_size=256m inactive=7d use_temp_path=off;
  server {
    listen 127.0.0.1:$nginx_port;
    include $source_dir/tools/devserver/nginx/redizad-hotupdate.conf;
  }
}
CONF
"$nginx" -p "$work/nginx/" -c "$work/nginx/nginx.conf" 2> "$work/nginx/stderr.log" &
nginx_pid=$!
wait_for curl -s -f -o /dev/null "$edge/hotupdate/current" || { cat "$work/nginx/stderr.log"; fail "nginx did not start"; }

# The files of release folder $1 (the list, its signature, every listed file) fetched through nginx are
# byte for byte the folder's; with $2 = HIT every one comes from the cache.
check_release() {
  local seq=$1 want=${2:-} name
  for name in $(ls "$hot/$seq"); do
    curl -s -f -D "$work/headers" -o "$work/fetched" "$edge/hotupdate/$seq/$name" || fail "release $seq: $name not served"
    cmp -s "$work/fetched" "$hot/$seq/$name" || fail "release $seq: $name differs from its release's"
    grep -qi '^cache-control: public, max-age=31536000, immutable' "$work/headers" || fail "release $seq: $name not cacheable"
    if [ -n "$want" ]; then
      grep -qi "^x-cache-status: $want" "$work/headers" || fail "release $seq: $name not a cache $want: $(cat "$work/headers")"
    fi
  done
}
# The home $1 holds every file release $2 lists, with the listed digest.
check_installed() {
  local home=$1 seq=$2 name digest size ext file
  while IFS='|' read -r name digest size ext; do
    [ -n "$name" ] || continue
    if [ "$ext" = apk ]; then file=${name}_$digest.$ext; else file=$name.$ext; fi
    [ "$(sha1sum < "$home/persistent/$file" 2>/dev/null | cut -c1-40 | tr a-f A-F)" = "$digest" ] ||
      fail "$home: $file is not release $seq's"
  done < "$hot/$seq/ablist.txt"
}
run_shell() {  # NAME HOME: one start, to the module's entry
  "$shell" --package "$work/out/package" --home "$2" --headless --exit-on run --timeout 60 \
    --log "$work/shell-$1.log" > "$work/shell-$1.out" 2> "$work/shell-$1.err"
}
pointer() { curl -s -f -D "$work/pointer-headers" "$edge/hotupdate/current"; }

# A cold start through nginx installs release 1; its folder is then cached whole.
run_shell first "$work/home" || fail "the first start did not reach the module"
check_installed "$work/home" 1
check_release 1
check_release 1 HIT

# Release 2 is published; its module comes slowly from the origin, and release 3 is published while
# the shell still downloads release 2.
"$pack" hotupdate "$source_dir/samples/update" --into "$hot" > "$work/pack-2.log" 2>&1 || fail "release 2 does not pack"
[ "$(pointer)" = 2 ] || fail "the pointer does not name release 2"
grep -qi '^cache-control: no-store' "$work/pointer-headers" || fail "the pointer is not marked no-store"
mkdir -p "$work/third/module/Hotfix"
echo "{\"base\": \"$source_dir/samples/update\", \"moduleOverlay\": \"module\"}" > "$work/third/release.json"
echo 'Hotfix.ModuleVersion = "1.0.2"' > "$work/third/module/Hotfix/Version.lua"
# Asked for before it exists: a 404 that must not stay cached.
[ "$(curl -s -o /dev/null -w '%{http_code}' "$edge/hotupdate/3/ablist.txt")" = 404 ] || fail "release 3 is there too early"
curl -s -f -X POST -o /dev/null "$origin/_control/fault?path=/hotupdate/2/hotfix.dll&mode=delay&ms=3000&count=1" ||
  fail "the fault is not set"
run_shell second "$work/home" &
shell_pid=$!
wait_for grep -q '^/hotupdate/2/ablist.txt.sig 200' "$work/nginx/access.log" || fail "the shell did not read release 2's list"
"$pack" hotupdate "$work/third" --into "$hot" > "$work/pack-3.log" 2>&1 || fail "release 3 does not pack"
[ "$(pointer)" = 3 ] || fail "the pointer does not name release 3"
wait "$shell_pid" || fail "the start during the switch did not reach the module"
shell_pid=""
check_installed "$work/home" 2
if sed -n '\|GET /hotupdate/3/ablist.txt -> 404|,$p' "$work/devserver.log" | sed 1d | grep -q '/hotupdate/3/'; then
  fail "the start that read release 2 fetched from release 3"
fi
if grep -q '【失败】' "$work/shell-second.log"; then fail "a download failed during the switch"; fi
grep -q '^/hotupdate/2/hotfix.dll 200 MISS' "$work/nginx/access.log" || fail "release 2's module did not come through the cache"

# The next start takes release 3; every release stays served whole, from the cache.
run_shell third "$work/home" || fail "the start after the switch did not reach the module"
check_installed "$work/home" 3
for seq in 1 2 3; do check_release "$seq"; check_release "$seq" HIT; done
cmp -s "$hot/2/hotfix.dll" "$hot/3/hotfix.dll" && fail "releases 2 and 3 have the same module"
# Nothing but release files was cached: the checks and the pointer always reached the origin.
if grep -E '^/(api/|hotupdate/current )' "$work/nginx/access.log" | grep -vq ' -$'; then
  fail "an upgrade check or the pointer went through the cache"
fi
checks=$(grep -c '^/api/upgrade/check 200' "$work/nginx/access.log")
[ "$(grep -c 'GET /api/upgrade/check' "$work/devserver.log")" -eq "$checks" ] || fail "an upgrade check was answered by nginx itself"
echo "nginx release switch: ok ($checks checks, releases 1 to 3 whole)"

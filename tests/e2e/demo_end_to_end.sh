#!/usr/bin/env bash
# Runs scripts/demo twice on one home folder: a cold start (everything extracted, the hot update
# downloaded) and a warm start (nothing extracted or downloaded). Both must reach UserReady with the
# hand-over and the module's readiness reports in order, deliver the SDK call queued at start-up, and
# reach the point where a rewarded ad's reward has reached the module. Both then walk the game's
# screens (module/demo-walk.json): each screen must reach its state (the game's own log lines, in
# order) and leave its picture, listed in the summary.
# With WINDOW=1 and no display it stops at once with the reason.
# With JVM=1 both runs use the JVM-backed bridge: the Java plug-in answers, and the purchase it sends
# from a Java thread reaches the module.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/e2e/expect.sh"

# The walk's screens, each in the state the walk drove it to.
check_walk() {  # name
  local name=$1 log="$work/$1/shell.log"
  grep -q "walk done after .* 3 pictures" "$work/$name/shell.err" || fail "$name: the walk did not finish with its pictures"
  # The lobby: the card was scratched before PLAY was pressed once; the shop: + held, so more than one
  # gem bought, the gold taken from the lobby's, and the shop closed again; the gift: the coins flew to
  # the counter and the prize was added to what the shop left.
  # The lobby's gold when PLAY is pressed (the sample's, plus the bonus ad's reward before the walk).
  local start
  start=$(sed -n 's/.*\[Hotfix\] Lobby.OnPlay 1 gold \([0-9]*\) card erased .*/\1/p' "$log" | head -1)
  [ -n "$start" ] || fail "$name: PLAY was not pressed once"
  start=${start:-0}
  expect_in_order "$log" "[Hotfix] Lobby.OnPlay 1 gold $start card erased 0." "[Hotfix] Shop.Open gold $start count 1" \
    "[Hotfix] Shop.Buy " "[Hotfix] Shop.Close gems " "[Hotfix] Reward.Open gold " "[Hotfix] Reward.Claim 500" \
    "[Hotfix] Reward.Collected 500 gold in " "[Hotfix] Reward.Close claimed true"
  if grep -q "Lobby.OnPlay 1 gold .* card erased 0.00" "$log"; then fail "$name: the walk did not scratch the card"; fi
  local bought
  bought=$(sed -n 's/.*\[Hotfix\] Shop.Buy \([0-9]*\) gems for \([0-9]*\) gold \([0-9]*\) gems.*/\1 \2 \3/p' "$log" | head -1)
  read -r count cost gold <<< "$bought"
  [ "${count:-0}" -gt 1 ] || fail "$name: holding + did not count up the order (\"$bought\")"
  [ "${cost:-0}" -eq $(( ${count:-0} * 20000 )) ] && [ "${gold:-0}" -eq $(( start - ${cost:-0} )) ] ||
    fail "$name: the purchase did not take its price from the lobby's gold (\"$bought\")"
  grep -q "Reward.Collected 500 gold in [0-9]* coins, gold $(( start - ${cost:-0} + 500 ))\$" "$log" ||
    fail "$name: the gift did not add its prize to the gold"
  local screen
  for screen in lobby shop gift; do
    head -c 8 "$work/$name/screens/$screen.png" 2>/dev/null | od -An -tx1 | grep -q "89 50 4e 47" || fail "$name: no picture of the $screen"
    grep -q "^    $screen: $work/$name/screens/$screen.png" "$work/$name.summary" || fail "$name: the summary does not list the $screen"
  done
}

run_demo() {  # name
  local name=$1
  DEMO_OUT="$work/$name" DEMO_HOME="$work/home" BUILD="$build" DEMO_TIMEOUT=90 JVM="${JVM:-}" \
    bash "$source_dir/scripts/demo" > "$work/$name.summary" 2>&1
  local code=$?
  cat "$work/$name.summary" | sed "s/^/[$name] /"
  [ "$code" -eq 0 ] || fail "$name: demo exited with $code"
  local log="$work/$name/shell.log"
  [ -f "$log" ] || { fail "$name: no log"; return; }
  expect_in_order "$log" \
    "=========================启动更新=========================" \
    "=========================检查更新=========================" \
    "VersionUpdater GoEnterpoint" \
    "=========================更新完成，初始化SDK=========================" \
    "=========================SDK初始化完成，进入游戏=========================" \
    "IL.CallHotfixMethods Start: [DllLoading]" \
    "IL.CallHotfixMethods Start: [DllLoaded]" \
    "OnHotFixLoaded Excute EnterpointMethod" \
    "[Hotfix] AppEnterPoint.Run" \
    "IL.CallHotfixMethods Start: [GameInited]" \
    "IL.CallHotfixMethods Call: [GameInited] [OnReceiveMessage] [UserNotificationStatus|" \
    "[Hotfix] SetHotfixStatus 3" \
    "IL.CallHotfixMethods Start: [Logined]" \
    "IL.CallHotfixMethods Start: [UserReady]" \
    "[Hotfix] SDKCalls.OnAdClose succ" \
    "[Hotfix] Ads.Reward"
  grep -q "reached UserReady" "$work/$name/shell.err" || fail "$name: the shell did not report UserReady"
  grep -q "\[Hotfix\] Ads.Reward" "$work/$name.summary" || fail "$name: the summary does not show the ad's reward"
  if [ "${JVM:-}" = "1" ]; then
    grep -q "Java VM started" "$work/$name/shell.err" || fail "$name: no Java VM"
    expect_in_order "$log" \
      "[Java] GooglePlayUtil.Init" \
      "[Java] AppCallJava.getUserNotificationStatus -> false" \
      "MainHostObject.OnReceiveMessage:UserNotificationStatus|-1" \
      "GooglePlayUtil.OnReceivePayMessage=>" \
      "IL.CallHotfixMethods Call: [GameInited] [OnPayMsg] [{\"code\":0,\"productId\":\"gold_100\"" \
      "[Hotfix] SDKCalls.OnPayMsg"
    if grep -qF "demo-purchase-token" "$log" "$work/$name/shell.err" "$work/$name.summary"; then
      fail "$name: the log or the terminal shows the purchase token"
    fi
  fi
  check_walk "$name"
  # The demo is a test build: boot shows the log viewer. The viewer lists exactly the log's lines, so
  # no credential of the sample may be in the log.
  grep -q "SetReporterShow True" "$log" || fail "$name: not a test build (no \"SetReporterShow True\")"
  local secret
  for secret in $(sed -n 's/.*"\(AUTHKEY\|FACEBOOK_CLIENT_TOKEN\|payment_center_app_key\|payment_center_client_as\|token\|defaultToken\)": "\([^"]\+\)".*/\2/p' \
      "$source_dir/samples/release/cfg.json" "$source_dir/samples/release/server.json" "$source_dir/samples/release/build-settings.json"); do
    if grep -qF -- "$secret" "$log"; then fail "$name: the log shows one of the sample's credentials"; fi
  done
}

run_demo cold
grep -q "files extracted: 12" "$work/cold.summary" || fail "cold: expected the 12 shipped files to be extracted"
grep -q "files downloaded: 1" "$work/cold.summary" || fail "cold: expected the one hot-update file to be downloaded"
grep -Eq "GET /hotupdate/[0-9]+/ablist.txt.sig -> 200" "$work/cold/devserver.log" || fail "cold: the list's signature was not fetched"
head -c 8 "$work/cold/update-screen.png" | od -An -tx1 | grep -q "89 50 4e 47" || fail "cold: no PNG screenshot"
head -c 8 "$work/cold/lobby.png" | od -An -tx1 | grep -q "89 50 4e 47" || fail "cold: no PNG of the lobby"
grep -q "lobby: $work/cold/lobby.png" "$work/cold.summary" || fail "cold: the summary does not name the lobby picture"

run_demo warm
grep -q "files extracted: 0" "$work/warm.summary" || fail "warm: nothing should be extracted"
grep -q "files downloaded: 0" "$work/warm.summary" || fail "warm: nothing should be downloaded"

# The warm start's steps with nothing to do still get their time on the stage lines.
grep -q "^  *extraction  *at " "$work/warm.summary" || fail "warm: no extraction stage on the stage lines"
grep -q "^  *downloads  *at " "$work/warm.summary" || fail "warm: no download stage on the stage lines"

# WINDOW=1 where no window can open (no display; SDL held to X11 so it cannot pick another device):
# the demo stops at once with the reason, rather than run unseen for ever.
DEMO_OUT="$work/window" DEMO_HOME="$work/window-home" BUILD="$build" WINDOW=1 DISPLAY= WAYLAND_DISPLAY= \
  SDL_VIDEODRIVER=x11 timeout 100 bash "$source_dir/scripts/demo" > "$work/window.summary" 2>&1
code=$?
sed "s/^/[window] /" "$work/window.summary"
[ "$code" -eq 64 ] || fail "window: the demo exited with $code, not 64 (the shell refused to start)"
grep -q "^redizad-shell: no window (.*), and without one nothing ends this run" "$work/window.summary" ||
  fail "window: the reason is not on the terminal"

if [ "$failures" -eq 0 ]; then
  echo "demo end to end${JVM:+ (JVM)}: cold and warm start passed"
  exit 0
fi
echo "demo end to end: $failures failure(s)"
exit 1

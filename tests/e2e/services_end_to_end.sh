#!/usr/bin/env bash
# The shipped program with its desktop services acting (docs/desktop-services.md) and its lifecycle
# driven by window events: the sample release packed and served on loopback, redizad-shell run headless
# with a services scenario, checked from its log. Routes: the ad start and loads (with the back-off of
# failed loads), a rewarded ad watched (the reward reaches the module), closed early, not displayed, not
# loaded; an interstitial watched; the revenue; every push event; the attribution answer and its error;
# pause and resume from focus and minimising; low memory; SIGTERM; a scenario file with a mistake.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
pack=$build/tools/pack/redizad-pack
devserver=$build/tools/devserver/redizad-devserver
shell=$build/apps/shell/redizad-shell
work=$(mktemp -d)
devserver_pid=""
cleanup() {
  [ -n "$devserver_pid" ] && { kill -TERM "$devserver_pid" 2>/dev/null; wait "$devserver_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/expect.sh"
expect_absent() {  # file pattern
  if grep -qF -- "$2" "$1"; then fail "$(basename "$1"): \"$2\" should not be there"; fi
}

# The sample release, served by the devserver on a port of its choosing, packed again with that address.
release=$work/release
"$pack" release "$source_dir/samples/release" --out "$release" --test-build > "$work/pack.log" || { cat "$work/pack.log"; exit 1; }
"$devserver" --root "$release/hotupdate" --settings "$release/devserver.json" --port 0 > "$work/devserver.log" 2>&1 &
devserver_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n '1s|^listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/devserver.log" 2>/dev/null || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/devserver.log"; echo "devserver did not start"; exit 1; }
"$pack" release "$source_dir/samples/release" --out "$release" --server-url "http://127.0.0.1:$port" --test-build \
  > "$work/pack.log" || { cat "$work/pack.log"; exit 1; }

run_shell() {  # name, then the shell's arguments; sets $code
  local name=$1; shift
  "$shell" --package "$release/package" --home "$work/home-$name" --headless --timeout 90 \
    --log "$work/$name.log" "$@" > "$work/$name.out" 2> "$work/$name.err"
  code=$?
  if [ ! -f "$work/$name.log" ]; then touch "$work/$name.log"; fi
}
show_on_failure() {  # name
  echo "---- $1: stderr"; cat "$work/$1.err"; echo "---- $1: log (module and services lines)"
  grep -E 'Hotfix\]|MaxSdk|OneSignal|Host:' "$work/$1.log" | grep -v '^\s' | cut -c1-200 | tail -60
}

# 1. The default scenario: what a player sees. Once the game is up, the window loses its focus, is
#    minimised and restored, gets its focus back, and the system reports low memory.
before=$failures
run_shell default --exit-on userready --exit-on-log "[Hotfix] Ads.Reward" \
  --window-events-from userready --window-event 0.2=focus-lost --window-event 0.3=minimized \
  --window-event 0.5=restored --window-event 0.6=focus-gained --window-event 0.7=low-memory
[ "$code" -eq 0 ] || fail "default: exited with $code"
log=$work/default.log
expect_in_order "$log" \
  "MaxSdk.OnSdkInitialized" \
  "MaxSdk.OnRewardedAdLoadedEvent: adInfo={adUnitId=SAMPLE-rewarded, networkName=AppLovin}" \
  "MaxSdk.ShowRewardedAd: Placement=lobby_bonus_AppLovin" \
  "MaxSdk.OnRewardedAdDisplayedEvent" \
  "MaxSdk.OnRewardedAdRevenuePaidEvent: revenue=0.012; precision=exact" \
  "[Hotfix] SDKCalls.OnAdRevenued 0.012 exact" \
  "MaxSdk.OnRewardedAdReceivedRewardEvent: revenue=0.012; precision=exact" \
  "[Hotfix] SDKCalls.OnAdClose succ 0.012 exact" \
  "[Hotfix] Ads.Reward 100000 gold for lobby_bonus"
expect_in_order "$log" "OneSignal => Notification was opened with result: {\"notification\":{\"notificationId\":\"desktop-welcome-1\"" \
  "[Hotfix] SDKCalls.OneSignalEvent notificationOpened {\"notification\""
expect_in_order "$log" "IL.CallHotfixMethods Start: [Logined]" \
  "[Hotfix] SDKCalls.OnAFConversionData Organic {\"af_status\":\"Organic\""
expect_in_order "$log" \
  "Host: application paused" \
  "[Hotfix] GameDirector.OnApplicationPause true" \
  "Host: application resumed" \
  "[Hotfix] GameDirector.OnApplicationPause false" \
  "Host: the system reports low memory" \
  "Starter: low memory:"
[ "$(grep -c 'Host: application paused' "$log")" -eq 1 ] || fail "default: focus loss and minimising should pause once"
[ "$(grep -c 'Host: application resumed' "$log")" -eq 1 ] || fail "default: restore and focus should resume once"
grep -q "window event minimized" "$work/default.err" || fail "default: the host did not report the window event"
grep -q "reached UserReady and the awaited log line" "$work/default.err" || fail "default: no reward before the exit"
[ "$failures" -eq "$before" ] || show_on_failure default

# 2. A scenario of mishaps: the rewarded loads fail twice (retried after 2 and 4 s), the first ad cannot
#    be displayed and the next is closed before its reward; the interstitial break after it loads at the
#    second try and is watched; every push event; the attribution answer is an error (nothing reaches
#    the module).
before=$failures
cat > "$work/mishaps.json" <<'JSON'
{
  "ads": {
    "initSeconds": 0.5,
    "rewarded": {"loads": ["fail", "fail", "loaded"], "loadSeconds": 0.2, "shows": ["display_failed", "closed_early"],
                 "showSeconds": 1, "network": "Mintegral", "revenue": 0.5, "precision": "estimated"},
    "interstitial": {"loads": ["fail", "loaded"], "loadSeconds": 0.2, "shows": ["complete"], "showSeconds": 1,
                     "network": "Vungle", "revenue": 0.002, "precision": "publisher_defined"}
  },
  "push": {
    "events": [
      {"after": 1.0, "event": "notificationOpened", "data": {"notification": {"notificationId": "n-1"}}},
      {"after": 1.1, "event": "notificationWillShow", "data": {"notificationId": "n-2"}, "additionalData": {"gift": "gold"}},
      {"after": 1.2, "event": "inAppWillDisplay", "data": {"messageId": "iam-1"}},
      {"after": 1.3, "event": "inAppDidDisplay", "data": {"messageId": "iam-1"}},
      {"after": 1.4, "event": "inAppTriggeredAction", "data": {"clickName": "claim"}},
      {"after": 1.5, "event": "inAppWillDismiss", "data": {"messageId": "iam-1"}},
      {"after": 1.6, "event": "inAppDidDismiss", "data": {"messageId": "iam-1"}},
      {"after": 1.7, "event": "permissionChanged", "data": "Denied"},
      {"after": 1.8, "event": "pushStateChanged", "data": {"optedIn": false}},
      {"after": 1.9, "event": "emailStateChanged", "data": {"email": null}},
      {"after": 2.0, "event": "smsStateChanged", "data": {"smsNumber": null}}
    ]
  },
  "attribution": {"after": 0.5, "conversionError": "network unreachable"}
}
JSON
run_shell mishaps --services "$work/mishaps.json" --exit-on userready --exit-on-log "[Hotfix] Ads.BreakOver"
[ "$code" -eq 0 ] || fail "mishaps: exited with $code"
log=$work/mishaps.log
# The module's first offers come long before the third load succeeds: no ad yet, asked again 2 s later.
expect_in_order "$log" "[Hotfix] Ads.Show rewarded lobby_bonus try 1" "[Hotfix] SDKCalls.OnAdClose not_load 0 NONE" \
  "[Hotfix] Ads.Show rewarded lobby_bonus try 2"
expect_in_order "$log" \
  "MaxSdk.OnRewardedAdLoadFailedEvent: RetryAttempt=1" \
  "MaxSdk.OnRewardedAdLoadFailedEvent: RetryAttempt=2" \
  "MaxSdk.OnRewardedAdLoadedEvent: adInfo={adUnitId=SAMPLE-rewarded, networkName=Mintegral}" \
  "MaxSdk.ShowRewardedAd: Placement=lobby_bonus_Mintegral" \
  "MaxSdk.LoadRewardedAd: maxSdkRewardedAdUnitId=SAMPLE-rewarded" \
  "[Hotfix] SDKCalls.OnAdClose not_load 0 NONE" \
  "MaxSdk.OnRewardedAdFailedToDisplayEvent" \
  "MaxSdk.ShowRewardedAd: Placement=lobby_bonus_Mintegral" \
  "[Hotfix] SDKCalls.OnAdRevenued 0.5 estimated" \
  "MaxSdk.OnRewardedAdReceivedRewardEvent: revenue=0; precision=NONE" \
  "[Hotfix] SDKCalls.OnAdClose fail 0 NONE" \
  "[Hotfix] Ads.NoReward fail" \
  "MaxSdk.ShowInterstitialAd: Placement=lobby_break_Vungle" \
  "MaxSdk.OnInterstitialDisplayedEvent" \
  "MaxSdk.OnInterstitialRevenuePaidEvent: revenue=0.002; precision=publisher_defined" \
  "[Hotfix] SDKCalls.OnAdRevenued 0.002 publisher_defined" \
  "MaxSdk.OnInterstitialHiddenEvent: revenue=0.002; precision=publisher_defined" \
  "[Hotfix] SDKCalls.OnAdClose succ 0.002 publisher_defined" \
  "[Hotfix] Ads.BreakOver succ 0.002 publisher_defined"
expect_in_order "$log" "MaxSdk.OnInterstitialLoadFailedEvent: RetryAttempt=1" "MaxSdk.OnInterstitialLoadedEvent: adInfo="
expect_absent "$log" "[Hotfix] Ads.Reward"
# Every push event reaches the module, in order, once it is GameInited.
expect_in_order "$log" \
  "IL.CallHotfixMethods Start: [GameInited]" \
  "[Hotfix] SDKCalls.OneSignalEvent notificationOpened {\"notification\":{\"notificationId\":\"n-1\"}}" \
  "[Hotfix] SDKCalls.OneSignalEvent notificationReceived {\"notificationId\":\"n-2\"}" \
  "[Hotfix] SDKCalls.OneSignalEvent iamWillDisplay {\"messageId\":\"iam-1\"}" \
  "[Hotfix] SDKCalls.OneSignalEvent iamDidDisplay" \
  "[Hotfix] SDKCalls.OneSignalEvent triggered action {\"clickName\":\"claim\"}" \
  "[Hotfix] SDKCalls.OneSignalEvent iamWillDismiss" \
  "[Hotfix] SDKCalls.OneSignalEvent iamDidDismiss" \
  "[Hotfix] SDKCalls.OneSignalEvent notificationPermissionChanged Denied" \
  "[Hotfix] SDKCalls.OneSignalEvent pushStateChanged {\"optedIn\":false}" \
  "[Hotfix] SDKCalls.OneSignalEvent emailStateChanged" \
  "[Hotfix] SDKCalls.OneSignalEvent smsStateChanged"
grep -q '{"gift":"gold"}' "$log" || fail "mishaps: the foreground notification's additional data is missing"
expect_absent "$log" "SDKCalls.OnAFConversionData"
[ "$failures" -eq "$before" ] || show_on_failure mishaps

# 3. SIGTERM quits the app: the module hears it, the run ends cleanly.
before=$failures
"$shell" --package "$release/package" --home "$work/home-term" --headless --timeout 90 --exit-on "" \
  --log "$work/term.log" > "$work/term.out" 2> "$work/term.err" &
shell_pid=$!
for _ in $(seq 1 600); do
  grep -qF "IL.CallHotfixMethods Start: [UserReady]" "$work/term.log" 2>/dev/null && break
  kill -0 "$shell_pid" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$shell_pid" 2>/dev/null
wait "$shell_pid"
code=$?
[ "$code" -eq 0 ] || fail "term: exited with $code after SIGTERM"
grep -q "SIGTERM: the app quits" "$work/term.err" || fail "term: the host did not report the quit"
grep -qF "[Hotfix] GameDirector.OnApplicationQuit at stage ready" "$work/term.log" || fail "term: the module did not hear the quit"
[ "$failures" -eq "$before" ] || show_on_failure term

# 4. A scenario with a mistake is refused before anything runs, naming the member.
echo '{"ads": {"rewarded": {"loads": ["loaded", "sometimes"]}}}' > "$work/bad.json"
run_shell bad --services "$work/bad.json" --exit-on run
[ "$code" -eq 64 ] || fail "bad: exited with $code, expected 64"
grep -q 'ads.rewarded.loads\[1\]: one of "loaded", "fail" expected' "$work/bad.err" || { fail "bad: no clear error"; cat "$work/bad.err"; }
run_shell badevent --window-event "soon=minimized" --exit-on run
[ "$code" -eq 64 ] || fail "badevent: exited with $code, expected 64"

if [ "$failures" -eq 0 ]; then
  echo "services end to end: every route passed"
  exit 0
fi
echo "services end to end: $failures failure(s)"
exit 1

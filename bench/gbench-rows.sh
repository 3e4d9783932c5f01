# Sourced by scripts/bench: the Google Benchmark programs of bench/ (the gated module call and the
# event hub, built with the rest; WebSocket receive, built on demand) and the hooks for benchmarks the
# tree may carry (the installed-file record, WebSocket receive against the npm `ws` client). Medians of
# 5 repetitions. Sets $gbench_rows and $gbench (the programs' output).
gbench=""
gbench_rows=""
# Median items per second of benchmark $2 in the JSON output $1, in millions.
gb_rate() {
  python3 - "$@" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
rate = [b["items_per_second"] for b in runs if b.get("run_name") == sys.argv[2] and b.get("aggregate_name") == "median"]
print(f"{rate[0] / 1e6:.3f}" if rate else "")
PY
}
# Runs benchmark program $1 of $BUILD/bench, when built, with its JSON output in $OUT/$1.json.
gb_program() {
  local program=$BUILD/bench/$1
  [ -x "$program" ] || return 1
  say "benchmark $1"
  gbench+=$(bounded "$(bound 600)" "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$OUT/$1.json" --benchmark_out_format=json 2>&1 | tee "$OUT/$1.txt" || true)$'\n'
}
gb_run() {  # $1: program, then "shell benchmark" "reference benchmark" "row text" "reference text"
  gb_program "$1" || return 0
  local ours theirs
  ours=$(gb_rate "$OUT/$1.json" "$2")
  theirs=$(gb_rate "$OUT/$1.json" "$3")
  gbench_rows+="| $4 | ${ours}M/s | $5 ${theirs}M/s | $(calc "$ours / $theirs")x |"$'\n'
}
gb_run bench_module_call BM_GatedModuleCall BM_RawLuaCallByReference \
  "gated module call (HotfixCallQueue, state reached, 1 text)" "raw Lua call by registry reference"
gb_run bench_event_dispatcher BM_EventDispatcherFromFourThreads/real_time BM_MutexAndVectorFromFourThreads/real_time \
  "event hub, posted from 4 threads, delivered by the frame step" "mutex-and-vector queue"

# The installed-file record's cost per file at growing record sizes: a Google Benchmark program
# bench_installed_files, when the tree has one. Its medians are listed with the goals (bench/rows.py).
record_benchmark() {
  cmake --build "$BUILD" -j 4 --target bench_installed_files > "$OUT/bench_installed_files-build.log" 2>&1 || true
  gb_program bench_installed_files || say "no bench_installed_files program in this tree"
}
record_benchmark

# WebSocket receive, the shell's client against the npm `ws` client on the same server: a program
# bench/websocket-receive, when the tree has one, called as `websocket-receive BUILD OUT.json` and
# writing {"rows": [{"measure", "shell_s", "reference_s"}]} (for example 1,000 messages of 64 KiB and
# 100,000 of 32 B), listed with the goals (bench/rows.py).
websocket_receive() {
  [ -x bench/websocket-receive ] || { say "no bench/websocket-receive in this tree"; return 0; }
  say "WebSocket receive against the ws client"
  bounded "$(bound 600)" bench/websocket-receive "$BUILD" "$OUT/websocket.json" > "$OUT/websocket.txt" 2>&1 ||
    say "bench/websocket-receive failed (see $OUT/websocket.txt)"
}
websocket_receive

# The shell's own client against Beast on a loopback server (built on demand: Beast is slow to compile).
if cmake --build "$BUILD" -j 4 --target bench_websocket > "$OUT/bench_websocket-build.log" 2>&1; then
  say "benchmark bench_websocket"
  gbench+=$(bounded "$(bound 600)" "$BUILD/bench/bench_websocket" 2>&1 | tee "$OUT/bench_websocket.txt" || true)
fi
gbench_rows=${gbench_rows%$'\n'}

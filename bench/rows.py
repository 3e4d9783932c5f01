#!/usr/bin/env python3
"""The tables of `make bench` from what scripts/bench left in its run folder: the starts of the shell
(NAME.json and NAME.lines of bench/run-shell.py), the reference figures (refs.txt, "KEY VALUE"), the
packed build settings of the hot-update releases (NAME.settings.json) and the hooks' outputs.

  rows.py RUN goals     the goals with their measured figures
  rows.py RUN details   one row per start"""
import json
import re
import sys
from pathlib import Path

RUN = Path(sys.argv[1])
LONG_FRAME_MS = 16.7
DOWNLOAD_SETTINGS = ("downloadsInFlight", "httpKeepAlive")


def load(name):
    path = RUN / f"{name}.json"
    return json.loads(path.read_text()) if path.exists() else None


def read_refs():
    path = RUN / "refs.txt"
    lines = path.read_text().splitlines() if path.exists() else []
    return dict(line.partition(" ")[::2] for line in lines)


REFS = read_refs()


def ref(key):
    """A reference figure; None when missing or "-" (the reference tool did not complete)."""
    try:
        return float(REFS[key])
    except (KeyError, ValueError):
        return None


def n(value):
    return f"{value:,}"


def s(seconds):
    return "-" if seconds is None else f"{seconds:.3f} s" if seconds < 10 else f"{seconds:.1f} s"


def ratio(ours, theirs):
    return "-" if not ours or not theirs else f"{ours / theirs:.2f}x"


def sizes():
    """The shipped releases of the run, measured or skipped, smallest first."""
    found = {int(m.group(1)) for key in [p.name for p in RUN.glob("*.json")] + list(REFS)
             if (m := re.fullmatch(r"shipped(\d+)(?:-cold\.json|\.skipped_free_mb)", key))}
    return sorted(found)


def skipped(size):
    """Why a shipped release was not measured, or None when it was."""
    if load(f"shipped{size}-cold"):
        return None
    return (f"{n(size)}: not measured, {REFS.get(f'shipped{size}.skipped_free_mb', '?')} MB free on disk and "
            f"about {REFS.get(f'shipped{size}.skipped_need_mb', '?')} MB needed")


def per_size(describe):
    """describe(size) for each shipped release measured, the reason for each one left out."""
    return [skipped(size) or describe(size) for size in sizes()]


def outcome(run):
    """What a start did, in a few words: where it got to and, when it did not reach the entry, why it
    stopped and what it had done by then."""
    if run["reached"]:
        return f"reached the entry at {s(run['stages'].get('Run', {}).get('at'))}"
    if run["timed_out"]:
        what = [f"extracted {n(run['extracted'])}"]
        if run["requested"]:
            planned = f" of {n(run['planned'])} planned" if run["planned"] else ""
            what.append(f"downloaded {n(run['completed'])}{planned}")
        warned = f'; last warning "{run["last_warning"]}"' if run.get("last_warning") else ""
        return (f"never converges (timed out after {run['timeout_s']:g} s in stage {last_stage(run)}: "
                f"{', '.join(what)}{warned})")
    return f"failed (exit {run['exit']}: {'; '.join(run['said'][-2:])})"


def last_stage(run):
    """The stage reached last (the summary lists them in their order)."""
    reached = [name for name, stage in run["stages"].items() if stage.get("at") is not None]
    return reached[-1] if reached else "-"


def frames(run, only_long=False):
    """The longest frame of each stage reached: "stage L ms[, k of m over]"."""
    out = []
    for name, stage in run["stages"].items():
        if stage.get("at") is None or not stage.get("frames"):
            continue
        if only_long and stage["longest_ms"] <= LONG_FRAME_MS:
            continue
        over = f", {stage['long_frames']} of {stage['frames']} over" if stage["long_frames"] else ""
        out.append(f"{name} {stage['longest_ms']:.1f} ms{over}")
    return "; ".join(out) if out else "-"


def plan_pass(run):
    """The plan's digest pass: the last one of the start."""
    return run["digests"][-1] if run and run["digests"] else None


def settings(name):
    """The download settings packed into a release: the sample's, or none for the defaults release."""
    path = RUN / f"{name}.settings.json"
    if not path.exists():
        return "-"
    packed = json.loads(path.read_text())
    if not any(k in packed for k in DOWNLOAD_SETTINGS):
        missing = " and ".join(DOWNLOAD_SETTINGS) + " not in the packed build settings"
        return missing if name == "defaults" else missing + ": the sample has no such settings yet"
    return ", ".join(f"{k} {json.dumps(packed[k])}" for k in DOWNLOAD_SETTINGS if k in packed)


def changed_count(name):
    path = RUN / f"{name}.changed"
    return sum(1 for _ in path.open()) if path.exists() else 0


def update_result(name):
    """A hot update's figure as text, its seconds, and whether they are only a lower bound (an update
    given up before it finished); seconds None when there is no figure."""
    install, run = load(f"{name}-install"), load(name)
    if not install["reached"]:
        return f"not measured: the install of the release {outcome(install)}", None, False
    if run is None:
        return "not run", None, False
    took, done = run["downloads_s"], run["completed"]
    if not done or not took:
        return f"{outcome(run)} with nothing downloaded", None, False
    failed = f", {n(run['failed'])} failed attempts" if run["failed"] else ""
    per_file = f"{took * 1000 / done:.1f} ms, {took * 60 / done:.2f} frames of 16.7 ms per file{failed}"
    if not run["reached"]:
        return f"more than {s(took)}: {outcome(run)} ({per_file})", took, True
    return f"{s(took)} ({n(done)} files, {per_file})", took, False


def against_curl(name):
    text, took, at_least = update_result(name)
    curl = ref(f"{name}.curl8_s")
    return f"{text} vs {s(curl)}: {'more than ' if at_least else ''}{ratio(took, curl)}"


def goal_converges():
    def describe(size):
        cold, warm = load(f"shipped{size}-cold"), load(f"shipped{size}-warm")
        text = f"{n(size)}: cold start {outcome(cold)}"
        if cold["reached"]:
            text += f" (extracted {n(cold['extracted'])}, downloaded {n(cold['completed'])})"
        if warm:
            text += (f"; next start {outcome(warm)}, extracted {n(warm['extracted'])}, "
                     f"downloaded {n(warm['completed'])}")
        return text
    return per_size(describe)


def goal_record():
    """The time per file of each hot update on loopback, by the number of files installed before it
    (the record's size): download and record, end to end; then the record's own benchmark."""
    updates = [(f"shipped{size}-cold", f"shipped{size}-update", "update on the shipped install") for size in sizes()]
    updates += [(f"{name}-install", name, label) for name, label in
                (("defaults", "defaults"), ("hotfix", "sample settings"))]
    found = []
    for install_name, name, label in updates:
        install, run = load(install_name), load(name)
        if not install or not run:
            continue
        if run["reached"] and run["completed"] and run["downloads_s"]:
            figure = f"{run['downloads_s'] * 1000 / run['completed']:.1f} ms per file"
        else:
            figure = outcome(run)
        found.append((install["extracted"], f"{n(run['completed'])} files on {n(install['extracted'])} installed "
                                            f"({label}): {figure}, download and record"))
    out = [text for _, text in sorted(found)]
    if "gbench.ran" in REFS:
        out += record_benchmark()
    return out


def record_benchmark():
    """The medians of the record's benchmark program, when the tree has one."""
    path = RUN / "bench_installed_files.json"
    if not path.exists():
        return ["no record benchmark program (bench_installed_files) in this tree"]
    medians = [b for b in json.loads(path.read_text()).get("benchmarks", []) if b.get("aggregate_name") == "median"]
    return [f"{b['run_name']}: {b['real_time']:.3g} {b.get('time_unit', 'ns')} per iteration" for b in medians] or \
        ["the record benchmark reported no medians"]


def goal_extraction():
    def describe(size):
        cold, unzip = load(f"shipped{size}-cold"), ref(f"shipped{size}.unzip_s")
        if cold["extraction_s"] is None:
            return f"{n(size)}: no extraction (the cold start stopped in stage {last_stage(cold)}) vs {s(unzip)}"
        return (f"{n(size)}: {s(cold['extraction_s'])} ({n(cold['extracted'])} files) vs {s(unzip)}: "
                f"{ratio(cold['extraction_s'], unzip)}")
    return per_size(describe)


def goal_plan():
    def describe(size):
        warm = load(f"shipped{size}-warm")
        if not warm:
            return f"{n(size)}: no warm state (the cold start did not reach the entry)"
        digests = plan_pass(warm)
        if not digests:
            return f"{n(size)}: the warm start reports no digest pass"
        stat, files = ref(f"shipped{size}.stat_s"), ref(f"shipped{size}.files")
        return (f"{n(size)}: {s(digests['seconds'])} ({n(digests['checked'])} checked, {n(digests['read'])} read) "
                f"vs stat of {n(int(files or 0))} files {s(stat)}: {ratio(digests['seconds'], stat)}")
    return per_size(describe)


def goal_memory():
    def describe(size):
        cold = load(f"shipped{size}-cold")
        parts = [f"cold {cold['rss_mib']:.0f} MiB"]
        if not cold["reached"]:
            parts[0] += f" (stopped in stage {last_stage(cold)})"
        if warm := load(f"shipped{size}-warm"):
            parts.append(f"warm {warm['rss_mib']:.0f} MiB")
        return f"{n(size)}: {', '.join(parts)}"
    return per_size(describe)


def goal_websocket():
    path = RUN / "websocket.json"
    if not path.exists():
        return ["not measured (no bench/websocket-receive in this tree)"]
    rows = json.loads(path.read_text()).get("rows", [])
    return [f"{r['measure']}: {s(r['shell_s'])} vs {s(r['reference_s'])}: {ratio(r['shell_s'], r['reference_s'])}"
            for r in rows] or ["no rows"]


def goal_pinned(run):
    over = frames(run, only_long=True)
    return ["none over 16.7 ms" if over == "-" else f"over 16.7 ms: {over}",
            f"longest per stage: {frames(run)}",
            f"{run['threads_peak']} threads at most; the start {outcome(run)}"]


def goals():
    rows = []
    if sizes():
        rows.append(("N shipped bundles: cold start reaches the entry; the next start extracts and downloads 0",
                     goal_converges(), "yes, and 100,000 too"))
    if record := goal_record():
        rows.append(("per-file record cost, 1 → 100,000 files", record, "flat, ≤ 1 ms per file"))
    if sizes():
        rows.append(("cold extraction of N small entries vs `unzip -o` + sync", goal_extraction(), "≤ 1.0×"))
        rows.append(("warm digest plan of N files vs `stat` of the same files", goal_plan(), "≤ 2×"))
    if load("hotfix-install"):
        rows.append((f"{n(changed_count('hotfix'))} small hot-update files (sample settings: {settings('hotfix')}) "
                     "vs `curl --parallel --parallel-max 8` + sync", [against_curl("hotfix")], "≤ 2×"))
    if load("defaults-install"):
        text = update_result("defaults")[0]
        rows.append((f"{n(changed_count('defaults'))} small files with the defaults ({settings('defaults')})",
                     [f"{text}; curl --parallel --parallel-max 8 + sync {s(ref('defaults.curl8_s'))}"],
                     "no worse (5.0 s for 300, 1 frame each)"))
    if load("proxy-install"):
        round_trip = 2 * (ref("proxy.delay_ms") or 0)
        text = [against_curl("proxy")]
        if "proxy.curl1_s" in REFS:
            text.append(f"curl over one reused connection {s(ref('proxy.curl1_s'))}")
        rows.append((f"{n(changed_count('proxy'))} small files through a {round_trip:g} ms round-trip proxy "
                     f"({settings('proxy')}) vs `curl --parallel --parallel-max 8`", text, "≤ 1.5×"))
    if sizes():
        rows.append(("peak memory (RSS), N files", goal_memory(), "≤ 64 MiB at 100,000"))
    if "gbench.ran" in REFS:
        rows.append(("WebSocket 1,000 × 64 KiB vs `ws` client", goal_websocket(), "≤ 1.5×"))
    for path in sorted(RUN.glob("shipped*-pinned.json")):
        size = int(re.search(r"\d+", path.name).group())
        cpus = REFS.get("pinned.cpus", "?")
        rows.append((f"no frame over 16.7 ms in any stage, pinned to CPUs {cpus} ({n(size)} shipped, cold start)",
                     goal_pinned(json.loads(path.read_text())), "none"))
    out = ["| measure | measured | goal |", "|---|---|---|"]
    out += [f"| {measure} | {'<br>'.join(measured)} | {goal} |" for measure, measured, goal in rows]
    return "\n".join(out)


def details():
    names = []
    for size in sizes():
        names += [(f"shipped{size}-{kind}", f"{n(size)} shipped: {label}") for kind, label in
                  (("cold", "cold start"), ("warm", "warm start"), ("update", "update on the install"),
                   ("pinned", "cold start, pinned"))]
    for name, label in (("hotfix", "hot update, sample settings"), ("defaults", "hot update, defaults"),
                        ("proxy", "hot update through the proxy")):
        names += [(f"{name}-install", f"{label}: the install"), (name, f"{label}: the update")]
    out = ["| start | outcome | extracted | downloaded (planned) | extraction | downloads | plan | peak RSS | "
           "threads | longest frame per stage |", "|---|---|---|---|---|---|---|---|---|---|"]
    for name, label in names:
        run = load(name)
        if run is None:
            continue
        digests = plan_pass(run)
        plan = f"{s(digests['seconds'])} ({n(digests['read'])} of {n(digests['checked'])} read)" if digests else "-"
        planned = f" ({n(run['planned'])})" if run["planned"] else ""
        out.append(f"| {label} | {outcome(run)} | {n(run['extracted'])} | {n(run['completed'])}{planned} | "
                   f"{s(run['extraction_s'])} | {s(run['downloads_s'])} | {plan} | {run['rss_mib']:.0f} MiB | "
                   f"{run['threads_peak']} | {frames(run)} |")
    return "\n".join(out)


print(goals() if sys.argv[2] == "goals" else details())

#!/usr/bin/env python3
"""Runs one start of the shell for `make bench` and writes what it did as JSON.

  run-shell.py OUT.json TIMEOUT -- COMMAND...

COMMAND is the shell's command line (taskset in front for a pinned run) without --timeout, which is
added: the shell gives up after TIMEOUT seconds and prints its stage summary; a shell that does not
exit within TIMEOUT + 20 s is killed. The shell's stdout and stderr lines are stamped on arrival (the
shell flushes every log line), so the figures need neither a frame trace nor its memory:
extraction from the first to the last extracted file, downloads from the first request to the last
file recorded. OUT.json also holds the peak RSS (the child's own rusage), the peak thread count
(sampled), the stage summary, the digest passes and the counts of extracted, requested, completed and
failed files. The stamped lines go to OUT.json's name with .lines."""
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time

EXTRACTED = "解压 ： "
REQUESTED = "====> 【开始】下载更新文件:"
COMPLETED = "【完成】下载:"
FAILED = "【失败】下载:"
GRACE = 20.0
WARNING_CHARS = 200
PERIODIC_REPORT = "WebRequestAnalyzer: "

STAGE = re.compile(r"^redizad-shell:   (\S.*?)\s+(?:-|at\s+([0-9.]+) s(?:\s+lasted\s+([0-9.]+) s)?"
                   r"\s+longest frame\s+([0-9.]+) ms, (\d+) of (\d+) frames over.*)$")
DIGESTS = re.compile(r"LocalDigests: (\d+) files checked, (\d+) read and hashed, in ([0-9.e+-]+) s")
PROGRESS = re.compile(r"已下载:【(\d+)/(\d+)个】")


def main():
    out_json, timeout = sys.argv[1], float(sys.argv[2])
    command = sys.argv[sys.argv.index("--") + 1:] + ["--timeout", f"{timeout:g}"]
    lines = []  # (seconds since launch, stream, text)
    lock = threading.Lock()
    started = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def pump(stream, name):
        for raw in stream:
            now = time.monotonic() - started
            with lock:
                lines.append((now, name, raw.decode("utf-8", "replace").rstrip("\n")))

    readers = [threading.Thread(target=pump, args=(child.stdout, "out")),
               threading.Thread(target=pump, args=(child.stderr, "err"))]
    for r in readers:
        r.start()

    threads_peak = 0
    killed = False
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            break
        try:
            with open(f"/proc/{child.pid}/status") as f:
                for row in f:
                    if row.startswith("Threads:"):
                        threads_peak = max(threads_peak, int(row.split()[1]))
        except OSError:
            pass
        if not killed and time.monotonic() - started > timeout + GRACE:
            killed = True
            os.kill(child.pid, signal.SIGKILL)
        time.sleep(0.02)
    child.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - started
    for r in readers:
        r.join()

    with open(re.sub(r"\.json$", "", out_json) + ".lines", "w", encoding="utf-8") as f:
        for t, name, text in lines:
            f.write(f"{t:10.4f} {name} {text}\n")
    json.dump(summarise(lines, child.returncode, killed, wall, usage.ru_maxrss, threads_peak, timeout),
              open(out_json, "w"), indent=1, ensure_ascii=False)


def summarise(lines, code, killed, wall, rss_kib, threads_peak, timeout):
    def times(marker):
        return [t for t, _, text in lines if marker in text]

    extracted, requested, completed = times(EXTRACTED), times(REQUESTED), times(COMPLETED)
    planned = None
    for _, _, text in lines:
        if COMPLETED in text and (m := PROGRESS.search(text)):
            planned = int(m.group(2))
    stages = {}
    for _, name, text in lines:
        if name == "err" and (m := STAGE.match(text)):
            stage = {"at": None}
            if m.group(2) is not None:
                stage = {"at": float(m.group(2)), "lasted": float(m.group(3)) if m.group(3) else None,
                         "longest_ms": float(m.group(4)), "long_frames": int(m.group(5)),
                         "frames": int(m.group(6))}
            stages[m.group(1)] = stage
    # The last warning or error but the analyzer's periodic reports, cut short (some carry a whole list
    # of file names).
    warnings = [text[4:] for _, name, text in lines
                if name == "err" and text[:4] in ("[W] ", "[E] ") and not text[4:].startswith(PERIODIC_REPORT)]
    said = [text[len("redizad-shell: "):] for _, name, text in lines
            if name == "err" and text.startswith("redizad-shell: ") and not text.startswith("redizad-shell:  ")]
    return {
        "exit": code,
        "reached": code == 0,
        "timed_out": code == 3 or killed,
        "killed": killed,
        "timeout_s": timeout,
        "wall_s": wall,
        "rss_mib": rss_kib / 1024,
        "threads_peak": threads_peak,
        "extracted": len(extracted),
        # The first line comes after the first file, so the span covers files - 1 of them.
        "extraction_s": (extracted[-1] - extracted[0]) * len(extracted) / (len(extracted) - 1)
        if len(extracted) > 1 else None,
        "requested": len(requested),
        "completed": len(completed),
        "failed": sum(1 for _, _, text in lines if FAILED in text),
        "planned": planned if planned is not None else (0 if not requested else None),
        "downloads_s": completed[-1] - requested[0] if requested and completed else None,
        "digests": [{"checked": int(a), "read": int(b), "seconds": float(c)}
                    for _, _, text in lines for a, b, c in DIGESTS.findall(text)],
        "stages": stages,
        "said": said,
        "last_warning": warnings[-1][:WARNING_CHARS] + ("..." if len(warnings[-1]) > WARNING_CHARS else "")
        if warnings else None,
    }


main()

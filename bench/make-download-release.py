#!/usr/bin/env python3
"""Writes a release source for the hot-update download measure: the sample release plus FILES files of
BYTES random bytes that only the server offers (so a cold start downloads every one of them),
deterministic for a given seed. SETTINGS "defaults" drops the download keys from build-settings.json (one
file at a time, a new connection each); "IN:on" or "IN:off" sets "downloadsInFlight" to IN and
"httpKeepAlive" on or off; without it the sample's own settings stay.
Usage: make-download-release.py REPO OUT FILES BYTES [SETTINGS]"""
import json
import random
import shutil
import sys
from pathlib import Path

repo, out = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
files, size = int(sys.argv[3]), int(sys.argv[4])
mode = sys.argv[5] if len(sys.argv) > 5 else ""

if out.exists():
    shutil.rmtree(out)
shutil.copytree(repo / "samples" / "release", out)
release = json.loads((out / "release.json").read_text())
release["module"] = str(repo / "module")
release["signingKey"] = str(repo / "samples" / "keys" / "sample-release-key.json")
rng = random.Random(1)
(out / "files").mkdir(exist_ok=True)
only = [entry for entry in release.get("hotupdateOnly", [])]
for i in range(files):
    name = f"small{i:05d}"
    (out / "files" / f"{name}.bin").write_bytes(rng.randbytes(size))
    only.append({"name": name, "ext": "bin", "file": f"files/{name}.bin"})
release["hotupdateOnly"] = only
(out / "release.json").write_text(json.dumps(release, indent=2, ensure_ascii=False))

settings = json.loads((out / "build-settings.json").read_text())
if mode == "defaults":
    settings.pop("downloadsInFlight", None)
    settings.pop("httpKeepAlive", None)
elif mode:
    in_flight, keep_alive = mode.split(":")
    settings["downloadsInFlight"] = int(in_flight)
    settings["httpKeepAlive"] = keep_alive == "on"
(out / "build-settings.json").write_text(json.dumps(settings, indent=2, ensure_ascii=False))

#!/usr/bin/env python3
"""Writes the bench release source: the sample release plus BUNDLES generated bundles of text that
compresses about as well as real bundles (random letters from a 64-symbol alphabet), deterministic for
a given seed, and a hot-update-only file of DOWNLOAD_MIB random bytes.
Usage: make-release.py REPO OUT [BUNDLES] [BYTES_PER_BUNDLE] [DOWNLOAD_MIB]"""
import json
import random
import shutil
import sys
from pathlib import Path

repo, out = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
bundles = int(sys.argv[3]) if len(sys.argv) > 3 else 300
size = int(sys.argv[4]) if len(sys.argv) > 4 else 640 * 1024
download_mib = int(sys.argv[5]) if len(sys.argv) > 5 else 200

if out.exists():
    shutil.rmtree(out)
shutil.copytree(repo / "samples" / "release", out)
release = json.loads((out / "release.json").read_text())
release["module"] = str(repo / "module")
release["signingKey"] = str(repo / "samples" / "keys" / "sample-release-key.json")
(out / "release.json").write_text(json.dumps(release, indent=2, ensure_ascii=False))

alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
table = bytes(alphabet[b % 64] for b in range(256))
rng = random.Random(1)
for i in range(bundles):
    folder = out / "bundles" / f"BenchBundle{i:03d}"
    folder.mkdir(parents=True)
    text = rng.randbytes(size).translate(table)
    (folder / f"bench{i:03d}.txt").write_bytes(text)

with open(out / "files" / "brivo.apk", "wb") as apk:
    for _ in range(download_mib):
        apk.write(rng.randbytes(1024 * 1024))

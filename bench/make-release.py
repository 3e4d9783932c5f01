#!/usr/bin/env python3
"""Writes a bench release source, deterministic for given arguments.

  make-release.py REPO OUT [BUNDLES] [BYTES_PER_BUNDLE] [DOWNLOAD_MIB] [--defaults]
      the sample release plus BUNDLES generated bundles of text that compresses about as well as real
      bundles (random letters from a 64-symbol alphabet) and a hot-update-only file of DOWNLOAD_MIB
      random bytes (none when 0). --defaults drops the download settings from the build settings, so
      the shell runs on its defaults.
  make-release.py REPO OUT --changes-of SRC --change K [--round R]
      a hot update of SRC: an overlay source (release.json "base") that replaces the text of the first
      K generated bundles of SRC with new text (R seeds it, so each round differs from the last).

Defaults: 300 bundles of 640 KiB, a 200 MiB download."""
import argparse
import json
import os
import random
import shutil
from pathlib import Path

ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
TABLE = bytes(ALPHABET[b % 64] for b in range(256))
PREFIX = "BenchBundle"
# The build settings of the downloads: without them the shell takes its defaults.
DOWNLOAD_SETTINGS = ("downloadsInFlight", "httpKeepAlive")


def text(rng, size):
    return rng.randbytes(size).translate(TABLE)


def bench_bundles(src):
    """The generated bundle folders of a source, in order: (folder name, its text file name)."""
    folder = src / "bundles"
    return sorted((d.name, next(d.glob("*.txt")).name) for d in folder.iterdir() if d.name.startswith(PREFIX))


def release(repo, out, bundles, size, download_mib, defaults):
    shutil.copytree(repo / "samples" / "release", out)
    meta = json.loads((out / "release.json").read_text())
    meta["module"] = str(repo / "module")
    meta["signingKey"] = str(repo / "samples" / "keys" / "sample-release-key.json")
    if download_mib == 0:
        meta["hotupdateOnly"] = []
    (out / "release.json").write_text(json.dumps(meta, indent=2, ensure_ascii=False))
    if defaults:
        settings = json.loads((out / "build-settings.json").read_text())
        for key in DOWNLOAD_SETTINGS:
            settings.pop(key, None)
        (out / "build-settings.json").write_text(json.dumps(settings, indent=2, ensure_ascii=False))

    # Three digits at least, as the first bench releases were named.
    width = max(3, len(str(bundles - 1)))
    rng = random.Random(1)
    for i in range(bundles):
        folder = out / "bundles" / f"{PREFIX}{i:0{width}d}"
        folder.mkdir(parents=True)
        (folder / f"bench{i:0{width}d}.txt").write_bytes(text(rng, size))

    apk = out / "files" / "brivo.apk"
    if download_mib == 0:
        apk.unlink(missing_ok=True)
        return
    with open(apk, "wb") as f:
        for _ in range(download_mib):
            f.write(rng.randbytes(1024 * 1024))


def hot_update(out, base, change, round_):
    listed = bench_bundles(base)
    if change > len(listed):
        raise SystemExit(f"make-release: {base} has {len(listed)} generated bundles, fewer than {change}")
    out.mkdir(parents=True)
    (out / "release.json").write_text(json.dumps({"base": os.path.relpath(base, out)}, indent=2))
    rng = random.Random(1000 + round_)
    for name, file in listed[:change]:
        size = (base / "bundles" / name / file).stat().st_size
        folder = out / "bundles" / name
        folder.mkdir(parents=True)
        (folder / file).write_bytes(text(rng, size))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("repo", type=Path)
    parser.add_argument("out", type=Path)
    parser.add_argument("bundles", type=int, nargs="?", default=300)
    parser.add_argument("bytes_per_bundle", type=int, nargs="?", default=640 * 1024)
    parser.add_argument("download_mib", type=int, nargs="?", default=200)
    parser.add_argument("--defaults", action="store_true")
    parser.add_argument("--changes-of", type=Path)
    parser.add_argument("--change", type=int, default=0)
    parser.add_argument("--round", type=int, default=1)
    args = parser.parse_args()
    out = args.out.resolve()
    if out.exists():
        shutil.rmtree(out)
    if args.changes_of:
        hot_update(out, args.changes_of.resolve(), args.change, args.round)
    else:
        release(args.repo.resolve(), out, args.bundles, args.bytes_per_bundle, args.download_mib, args.defaults)


main()

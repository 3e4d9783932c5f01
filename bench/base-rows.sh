# Sourced by scripts/bench: the rows of a release of $BUNDLES large bundles and one large download
# (brivo.apk, server only): cold and warm start, against unzip -o on "abs1.zip", sha1sum on the
# extracted files and curl -o on the download, from the same nginx. Sets $table and $base_notes.
src=$scratch/src
release=$OUT/release
home=$OUT/home
say "release of $BUNDLES large bundles"
bounded "$(bound 300)" python3 bench/make-release.py . "$src" "$BUNDLES"
pack_release "$src" "$release" hotupdate
zip=$release/package/StreamingAssets/abs1.zip
serve_from "$nginx_url/hotupdate/"

# Seconds of a stage from the shell's summary ("stage NAME   T s", or "NAME   at T s   lasted D s"),
# "" when not reached; stage_lasted: how long it lasted, until the next stage reached.
stage() { sed -n "s/^redizad-shell: *\(stage \)\? *$1  *\(at  *\)\?\([0-9.]*\) s.*$/\3/p" "$2" | head -1; }
stage_lasted() { sed -n "s/^redizad-shell: *$1  *at  *[0-9.]* s  *lasted  *\([0-9.]*\) s.*$/\1/p" "$2" | head -1; }
# A stage's frame statistics from the summary: "L ms, N of M frames".
frames() { sed -n "s/^redizad-shell:   $1  .*longest frame  *\([0-9.]*\) ms, \([0-9]*\) of \([0-9]*\) frames over.*$/\1 ms, \2 of \3 frames/p" "$2"; }
# The seconds nginx took to serve the last request for $1 made with user agent $2.
served() { awk -v uri="$1" -v agent="$2" '$1 == uri && $5 ~ agent { t = $4 } END { print t }' "$nginx_dir/access.log"; }

run_shell() {  # $1: name of the run
  /usr/bin/time -f '%M' -o "$OUT/$1.rss" timeout -k 10 "$(bound 330)" "$shell" --package "$release/package" \
    --home "$home" --headless --exit-on run --timeout "$(bound 300)" --log "$OUT/$1.log" --log-to-console > "$OUT/$1.out" 2> "$OUT/$1.err" ||
    say "$1: the start did not reach the module's entry (see $OUT/$1.err)"
}

# Cold start: the extraction runs from its first written file to the next stage reached.
# Written-back first, so no measure waits for the generator's writes.
retire "$home"
sync
run_shell cold
files=$(grep -c '解压 ： ' "$OUT/cold.log" || true)
shell_extract=$(calc "$(stage_lasted extraction "$OUT/cold.err") * $files / max($files - 1, 1)")
cold_run=$(stage Run "$OUT/cold.err")
# The one large download, against curl -o from the same nginx. The shell's figure runs from its request
# to the file verified, in place and recorded: the downloads stage less the 1 s in which the bar then
# fills (give or take a frame). nginx's log adds how long each side took to be served.
url=$(sed -n 's/^.*【开始】下载更新文件:\(http[^ ]*\)$/\1/p' "$OUT/cold.log" | head -1)
uri=/${url#http://*/}
download_s=$(calc "$(stage "hand-over, SDK start" "$OUT/cold.err") - $(stage downloads "$OUT/cold.err") - 1")
download_served_s=$(served "$uri" Redizad)
download_frames=$(frames downloads "$OUT/cold.err")
extraction_frames=$(frames extraction "$OUT/cold.err")
cold_rss=$(( $(tail -1 "$OUT/cold.rss") / 1024 ))
t0=$(now); bounded "$(bound 120)" curl -s -o "$OUT/curl.out" "$url" || true; t1=$(now)
curl_s=$(calc "$t1 - $t0")
curl_served_s=$(served "$uri" curl)
# The shell hands a download over only once it is on disk; curl -o does not flush, so the same fetch
# followed by a flush of the file is the like-for-like reference.
rm -f "$OUT/curl.out"
t0=$(now); bounded "$(bound 120)" curl -s -o "$OUT/curl.out" "$url" && sync -d "$OUT/curl.out"; t1=$(now)
curl_sync_s=$(calc "$t1 - $t0")
download_mb=$(calc "$(stat -c %s "$OUT/curl.out") / 1e6")
rm -f "$OUT/curl.out"

# Warm start: nothing to extract; the record vouches for the installed files.
run_shell warm
warm_run=$(stage Run "$OUT/warm.err")
warm_rss=$(( $(tail -1 "$OUT/warm.rss") / 1024 ))
warm_load_frames=$(frames "module load" "$OUT/warm.err")
# The host paces frames at 60 per second, so every frame wait of the start-up (a next frame, the eight
# frame ends, one service per frame) costs whole frames; what the shell's own work adds shows as frames
# that run long.
warm_frames=$(sed -n "s/^redizad-shell: reached .* after \([0-9]*\) frames$/\1/p" "$OUT/warm.err" | head -1)
# The frames a warm start must wait whatever the machine, beyond the fixed waits (the 0.5 s extraction
# step and the 1 s in which the bar fills, 90 frames at 60 fps), per stage of the summary:
#   boot 5: one after the device identifier, one per checked start-up bundle (3), the update
#     screen's start in the frame after it is instantiated;
#   downloads 1: the driver's first run on the empty plan sets the filling speed;
#   hand-over, SDK start 9: the selector's start, the orchestrator's start, its 7 steps one per frame;
#   module load 8: the host's start, then eight frame ends, the first in the frame the registrations
#     begin.
# Everything else (a request, a file read, a digest pass) costs its own time: its task goes on before
# the frame ends or between frames. Only one that ends between frames just ahead of a frame-end wait
# (the module's read before its registrations) still moves that wait to the next frame.
mandated_boot=5 mandated_downloads=1 mandated_handover=9 mandated_load=8
mandated=$((mandated_boot + mandated_downloads + mandated_handover + mandated_load))
fixed_frames=90

# The digest passes of a start from the shell's log ("LocalDigests: N files checked, M read and hashed,
# in S s"): the check before unpacking, then the plan. digest_pass LOG PASS FIELD (1 checked, 2 read,
# 3 seconds); "" when the log has no such pass.
digest_pass() {
  python3 - "$@" <<'PY'
import re, sys
log, want, field = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
found = re.findall(r"LocalDigests: (\d+) files checked, (\d+) read and hashed, in ([0-9.e+-]+) s", open(log, encoding="utf-8").read())
print(f"{float(found[want - 1][field - 1]):.3f}".rstrip("0").rstrip(".") if len(found) >= want else "")
PY
}
# Both passes of a run, in seconds, and the files they read.
digest_sum() { calc "$(digest_pass "$1" 1 3) + $(digest_pass "$1" 2 3)"; }
digest_read() { calc "$(digest_pass "$1" 1 2) + $(digest_pass "$1" 2 2)" | sed 's/\.000$//'; }
# A warm start on a record without stamps, as an older shell wrote it: every file is read once.
rehashed=0
if [ -f "$home/persistent/installed.sqlite" ]; then
  python3 - "$home/persistent/installed.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE files SET size=NULL, inode=NULL, modified=NULL, changed=NULL")
db.commit()
db.close()
PY
  run_shell rehash
  rehashed=1
fi

# The reference tools on the same bytes.
retire "$OUT/unzip" && mkdir -p "$OUT/unzip"
sync
t0=$(now); bounded "$(bound 300)" unzip -o -q "$zip" -d "$OUT/unzip" || true; t1=$(now)
unzip_s=$(calc "$t1 - $t0")
t0=$(now); (cd "$home/persistent" && bounded "$(bound 120)" sha1sum -- * > /dev/null); t1=$(now)
sha1sum_s=$(calc "$t1 - $t0")
rehash_row=""
[ "$rehashed" = 0 ] || rehash_row="| both digest passes, record without stamps ($(digest_read "$OUT/rehash.log") files read, each once) | $(digest_sum "$OUT/rehash.log") s | sha1sum of the files ${sha1sum_s} s | $(calc "$(digest_sum "$OUT/rehash.log") / $sha1sum_s")x |"

zip_mb=$(calc "$(stat -c %s "$zip") / 1e6")
unpacked_mb=$(calc "$(du -sb "$OUT/unzip" | cut -f1) / 1e6")
table=$(cat <<TABLE
| measure | shell | reference | ratio |
|---|---|---|---|
| cold extraction ($files files) | ${shell_extract} s | unzip -o ${unzip_s} s | $(calc "$shell_extract / $unzip_s")x |
| cold start to module entry | ${cold_run} s | | |
| one download (${download_mb} MB from nginx on loopback; request to file verified and recorded) | ${download_s} s | curl -o ${curl_s} s | $(calc "$curl_s / $download_s")x speed |
| the same, against a fetch that also ends on disk | ${download_s} s | curl -o, then sync -d of the file ${curl_sync_s} s | $(calc "$curl_sync_s / $download_s")x speed |
| the same download as nginx served it | ${download_served_s} s | curl -o ${curl_served_s} s | $(calc "$curl_served_s / $download_served_s")x speed |
| longest frame during the download; frames over 16.7 ms | ${download_frames} | | |
| longest frame during the extraction; frames over 16.7 ms | ${extraction_frames} | | |
| cold start peak memory (extraction and the download) | ${cold_rss} MiB | | |
| warm start to module entry | ${warm_run} s | | |
| warm start less its fixed waits (0.5 s extraction step, 1 s no-download delay): two digest passes and the hand-over | $(calc "$warm_run - 1.5") s | sha1sum of the files ${sha1sum_s} s | $(calc "($warm_run - 1.5) / $sha1sum_s")x |
| warm start beyond its frame pacing (${warm_frames} frames at 60 fps) | $(calc "$warm_run - $warm_frames / 60") s | | |
| warm start beyond its fixed waits and its ${mandated} mandated frames (boot ${mandated_boot}, downloads ${mandated_downloads}, hand-over and SDK start ${mandated_handover}, module load ${mandated_load}) | $(calc "$warm_run - 1.5 - $mandated / 60") s | | |
| warm start frames beyond the first, the fixed waits (${fixed_frames}) and the mandated frames (${mandated}) | $((warm_frames - 1 - fixed_frames - mandated)) | | |
| digest plan, warm start ($(digest_pass "$OUT/warm.log" 2 1) files, $(digest_pass "$OUT/warm.log" 2 2) read) | $(digest_pass "$OUT/warm.log" 2 3) s | sha1sum of the files ${sha1sum_s} s | $(calc "$(digest_pass "$OUT/warm.log" 2 3) / $sha1sum_s")x |
| both digest passes, warm start ($(digest_read "$OUT/warm.log") files read) | $(digest_sum "$OUT/warm.log") s | sha1sum of the files ${sha1sum_s} s | $(calc "$(digest_sum "$OUT/warm.log") / $sha1sum_s")x |
${rehash_row}
| warm start peak memory | ${warm_rss} MiB | | |
| longest frame during the warm module load; frames over 16.7 ms | ${warm_load_frames} | | |
TABLE
)
table=$(echo "$table" | sed '/^$/d')
rm -rf "$src"
retire "$OUT/unzip" "$release" "$home"

base_notes=$(cat <<DOC

The large release: $BUNDLES bundles ($zip_mb MB zipped, $unpacked_mb MB unpacked) and one download. Its
extraction is timed from the shell's stage summary (first written file to the next stage, scaled by
files/(files-1)); the reference tools run on the same bytes.

The mandated frames are those a warm start waits whatever the machine, beyond its fixed waits: boot
${mandated_boot} (one after the device identifier, one per checked start-up bundle, the update screen's start),
downloads ${mandated_downloads} (the driver's first run on the empty plan), hand-over and SDK start ${mandated_handover} (the
selector's and the orchestrator's starts, one frame per service step), module load ${mandated_load} (the host's start,
eight frame ends for the registrations). A request, a file read or a digest pass costs its time, not a
frame: a task whose operation completes goes on before the frame ends or between frames.

The digest rows come from the shell's own log of its two digest passes (the check before unpacking and
the plan): a warm start takes a file's digest from the installed-file record when the file's stamp is
the recorded one, so it reads almost nothing; the row "record without stamps" strips the stamps from
the record ("installed.sqlite") first, as an older shell left it, so every file is read once.
DOC
)

#!/usr/bin/env bash
# The whole `pagestower save` (loading the page as a browser, then saving it
# complete) against `wget -p -k` on the same page, in the same run, from the
# same loopback server.
#
# 1. The generated page: 300 images, 10 style sheets naming 5 images each
#    by url(), 10 scripts and 4 frames of 20 images each (455 files with the
#    page). Prints both times, their ratio (target: at most 1.0) and the
#    peak memory of each, and fails when a file of the page was not saved.
#    The same page saved as a web archive, in the same run: its time
#    against the complete page's (target: at most 1.0).
# 2. The same page with large images, totalling about 500 MB of resources.
#    Prints the peak memory of each (target for pagestower: under 100 MB,
#    the archive included).
#
#   bench/save_bench.sh [runs] [large-megabytes]     (after scripts/build.sh)
#
# large-megabytes 0 skips the second part.
#
# bench/install-bench-deps.sh installs nginx, the server the clients are
# measured against (without it, a threaded Python server, which slows down
# with every parallel connection and so favours wget's one-at-a-time
# fetching).
#
# Latest, against nginx: pagestower 0.16 to 0.19 s a run, wget 0.18 to
# 0.25 s; ratio 0.76 to 0.98 over 5 to 20 runs (1.11 to 1.19 before the
# link patterns lost their wide-character sets). Loading the page takes
# about 0.07 s of a run; most of the rest was compiling one regular
# expression per rewritten item (since gone: the links are rewritten in one
# pass; on a loaded machine the same runs of the code before and after that
# change gave 0.225 s and 0.227 s a run, wget 0.15 s). 500 MB page: 3.8 s against wget's 1.3 s
# (every body is written twice: to the download cache and to its copy),
# peak 23 MB.
#
# With the sheets' 50 url() images (all 455 files saved), against nginx on
# a machine with a load of 13 to 17: ratio 0.68 to 1.85 over 3 to 10 runs
# (pagestower 0.22 to 0.52 s a run, wget 0.15 to 0.76 s), the spread the
# load's; pagestower spends 0.13 to 0.20 s of processor time a run, wget
# 0.04 to 0.06 s. 500 MB page: 6.7 s against wget's 3.0 s, peak 25 MB.
#
# Latest web archive, in the same runs (a loaded machine): 0.15 to 0.17 s a
# run against the complete page's 0.25 to 0.29 s, ratio 0.37 to 0.59 over 3
# to 10 runs; the archive is 399 KB of 405 parts. 500 MB page: 9.5 s
# (bodies read from the cache files and written base64, a third larger,
# then flushed to disk before the rename), peak 23 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
large_mb=${2:-500}
# The build's program, a work folder removed on exit; measure, serve, stop.
. bench/bench_lib.sh

# site FOLDER IMAGE-BYTES: the generated page; images of IMAGE-BYTES (0:
# small real PNGs) are a PNG header followed by filler, which is all a
# content-type check reads.
site() {
  python3 - "$1" "$2" <<'PY'
import os, struct, sys, zlib
root, size = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
def png(seed):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    w, h = 16 + seed % 17, 16 + seed % 13
    raw = b"".join(b"\x00" + bytes(((x * seed + y) % 256) for x in range(w * 3)) for y in range(h))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    return data + bytes([seed % 251]) * max(0, size - len(data))
def write(name, data):
    with open(os.path.join(root, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
for i in range(300 + 4 * 20):
    write(f"img{i}.png", png(i + 1))
for i in range(10):
    rules = "".join(f".c{i}-{j} {{ margin: {j}px; }}\n" for j in range(200))
    images = "".join(f".b{i}-{k} {{ background: url(bg{i}-{k}.png); }}\n" for k in range(5))
    write(f"sheet{i}.css", rules + images)
    for k in range(5):
        write(f"bg{i}-{k}.png", png(400 + i * 5 + k))
    write(f"script{i}.js", "".join(f"var v{i}_{j} = {j};\n" for j in range(200)))
for f in range(4):
    imgs = "".join(f'<img src="img{300 + f * 20 + j}.png">\n' for j in range(20))
    write(f"frame{f}.html", f"<!DOCTYPE html><html><head><title>Frame {f}</title></head><body>{imgs}</body></html>")
head = "".join(f'<link rel="stylesheet" href="sheet{i}.css">\n<script src="script{i}.js"></script>\n'
               for i in range(10))
body = "".join(f'<img src="img{i}.png" alt="{i}">\n' for i in range(300))
frames = "".join(f'<iframe src="frame{f}.html"></iframe>\n' for f in range(4))
write("index.html", f"<!DOCTYPE html><html><head><title>Bench</title>{head}</head><body>{body}{frames}</body></html>")
PY
}

# Each measurement runs in a fresh Python, so peaks do not carry over.
compare() {
  local runs=$1
  ours=$(measure "$runs" "rm -rf '$work/ours'" \
    "$pagestower" save "$url" -o "$work/ours/page.htm" --quiet)
  theirs=$(measure "$runs" "rm -rf '$work/wget'" \
    wget -q -p -k -e robots=off -P "$work/wget" "$url")
  archive=$(measure "$runs" "rm -rf '$work/archive' && mkdir '$work/archive'" \
    "$pagestower" save "$url" -o "$work/archive/page.mht" --quiet)
}

site "$work/site" 0
serve "$work/site"
# One warm-up of each, so that neither pays for a cold file cache.
"$pagestower" save "$url" -o "$work/warm/page.htm" --quiet
wget -q -p -k -e robots=off -P "$work/wget-warm" "$url"
compare "$runs"
read -r our_time our_peak <<<"$ours"
read -r wget_time wget_peak <<<"$theirs"
read -r archive_time archive_peak <<<"$archive"
stop
printf 'server: %s\n' "$server_name"
saved=$(find "$work/ours" -type f | wc -l)
files=$(find "$work/site" -type f | wc -l)
printf 'page: 300 images, 10 style sheets of 5 url() images each, 10 scripts, 4 frames of 20 images (%s of %s files saved)\n' \
  "$saved" "$files"
[ "$saved" -eq "$files" ] || { echo "save_bench: $((files - saved)) files of the page were not saved" >&2; exit 1; }
printf 'pagestower save: %.3f s for %d runs, peak %d MB\n' "$our_time" "$runs" $((our_peak / 1024))
printf 'wget -p -k:      %.3f s for %d runs, peak %d MB\n' "$wget_time" "$runs" $((wget_peak / 1024))
printf 'ratio pagestower / wget -p -k: %.2f (target at most 1.00)\n' \
  "$(awk -v a="$our_time" -v b="$wget_time" 'BEGIN { print a / b }')"
printf 'pagestower save -o page.mht: %.3f s for %d runs, peak %d MB (%d bytes)\n' "$archive_time" "$runs" \
  $((archive_peak / 1024)) "$(stat -c %s "$work/archive/page.mht")"
printf 'ratio archive / complete page: %.2f (target at most 1.00)\n' \
  "$(awk -v a="$archive_time" -v b="$our_time" 'BEGIN { print a / b }')"

if [ "$large_mb" -gt 0 ]; then
  rm -rf "$work/site" "$work/ours" "$work/wget" "$work/warm" "$work/wget-warm"
  site "$work/large" $((large_mb * 1024 * 1024 / 430))
  serve "$work/large"
  compare 1
  read -r our_time our_peak <<<"$ours"
  read -r wget_time wget_peak <<<"$theirs"
  read -r archive_time archive_peak <<<"$archive"
  stop
  printf 'large page: %d MB of resources\n' "$(du -sm "$work/large" | cut -f1)"
  printf 'pagestower save: %.3f s, peak %d MB (target under 100 MB)\n' "$our_time" $((our_peak / 1024))
  printf 'wget -p -k:      %.3f s, peak %d MB\n' "$wget_time" $((wget_peak / 1024))
  printf 'pagestower save -o page.mht: %.3f s, peak %d MB (target under 100 MB)\n' "$archive_time" \
    $((archive_peak / 1024))
fi

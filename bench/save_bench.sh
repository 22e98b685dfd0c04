#!/usr/bin/env bash
# The whole `pagestower save` (loading the page as a browser, then saving it
# complete) against `wget -p -k` on the same page, in the same run, from the
# same loopback server, and against a plain copy (`cp -r`) of the page's
# files, the least any save of them costs.
#
# 1. The generated page: 300 images, 10 style sheets naming 5 images each
#    by url(), 10 scripts and 4 frames of 20 images each (455 files with the
#    page). Prints the times, the ratios to wget (target: at most 0.5) and to
#    the copy (target: at most 2.5) and the peak memory of each, and fails
#    when a file of the page was not saved. The same page saved as a web
#    archive, in the same run: its time against the complete page's
#    (target: at most 1.0).
# 2. The same page with large images, totalling about 500 MB of resources:
#    the ratio to wget (target: at most 1.0) and the peak memory (target:
#    under 100 MB, the archive's included).
#
#   bench/save_bench.sh [runs] [large-megabytes]     (after scripts/build.sh)
#
# large-megabytes 0 skips the second part. BUILD_DIR picks the build
# measured (default: build). Past figures are in bench/RESULTS.md.
#
# bench/install-bench-deps.sh installs nginx, the server the clients are
# measured against (without it, a threaded Python server, which slows down
# with every parallel connection and so favours wget's one-at-a-time
# fetching).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
large_mb=${2:-500}
# The build's program, a work folder removed on exit; measure, serve, stop.
. bench/bench_lib.sh

# site FOLDER IMAGE-BYTES: the generated page (bench/generated_site.py).
site() { python3 bench/generated_site.py "$1" "$2"; }

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Each measurement runs in a fresh Python, so peaks do not carry over.
compare() {
  local runs=$1 site=$2
  ours=$(measure "$runs" "rm -rf '$work/ours'" \
    "$pagestower" save "$url" -o "$work/ours/page.htm" --quiet)
  copied=$(measure "$runs" "rm -rf '$work/copy'" cp -r "$site" "$work/copy")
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
compare "$runs" "$work/site"
read -r our_time our_peak <<<"$ours"
read -r wget_time wget_peak <<<"$theirs"
read -r archive_time archive_peak <<<"$archive"
read -r copy_time _ <<<"$copied"
stop
printf 'server: %s; %d cores\n' "$server_name" "$(nproc)"
saved=$(find "$work/ours" -type f | wc -l)
files=$(find "$work/site" -type f | wc -l)
printf 'page: 300 images, 10 style sheets of 5 url() images each, 10 scripts, 4 frames of 20 images (%s of %s files saved)\n' \
  "$saved" "$files"
[ "$saved" -eq "$files" ] || { echo "save_bench: $((files - saved)) files of the page were not saved" >&2; exit 1; }
printf 'pagestower save: %.3f s for %d runs, peak %d MB\n' "$our_time" "$runs" $((our_peak / 1024))
printf 'wget -p -k:      %.3f s for %d runs, peak %d MB\n' "$wget_time" "$runs" $((wget_peak / 1024))
printf 'cp -r of the files: %.3f s for %d runs\n' "$copy_time" "$runs"
printf 'ratio pagestower / wget -p -k: %s (target at most 0.50)\n' "$(ratio "$our_time" "$wget_time")"
printf 'ratio pagestower / cp -r: %s (target at most 2.50)\n' "$(ratio "$our_time" "$copy_time")"
printf 'pagestower save -o page.mht: %.3f s for %d runs, peak %d MB (%d bytes)\n' "$archive_time" "$runs" \
  $((archive_peak / 1024)) "$(stat -c %s "$work/archive/page.mht")"
printf 'ratio archive / complete page: %s (target at most 1.00)\n' "$(ratio "$archive_time" "$our_time")"

if [ "$large_mb" -gt 0 ]; then
  rm -rf "$work/site" "$work/ours" "$work/copy" "$work/wget" "$work/archive" "$work/warm" "$work/wget-warm"
  site "$work/large" $((large_mb * 1024 * 1024 / 430))
  serve "$work/large"
  compare 1 "$work/large"
  read -r our_time our_peak <<<"$ours"
  read -r wget_time wget_peak <<<"$theirs"
  read -r archive_time archive_peak <<<"$archive"
  read -r copy_time _ <<<"$copied"
  stop
  printf 'large page: %d MB of resources\n' "$(du -sm "$work/large" | cut -f1)"
  printf 'pagestower save: %.3f s, peak %d MB (target under 100 MB)\n' "$our_time" $((our_peak / 1024))
  printf 'wget -p -k:      %.3f s, peak %d MB\n' "$wget_time" $((wget_peak / 1024))
  printf 'cp -r of the files: %.3f s\n' "$copy_time"
  printf 'ratio pagestower / wget -p -k: %s (target at most 1.00)\n' "$(ratio "$our_time" "$wget_time")"
  printf 'ratio pagestower / cp -r: %s\n' "$(ratio "$our_time" "$copy_time")"
  printf 'pagestower save -o page.mht: %.3f s, peak %d MB (target under 100 MB)\n' "$archive_time" \
    $((archive_peak / 1024))
fi

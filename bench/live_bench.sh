#!/usr/bin/env bash
# The live engine (`pagestower save --engine chromium`, Chromium loading the
# page and every frame's DOM serialised after its scripts) against two
# savers that also drive Debian's Chromium, in the same run, from the same
# loopback server:
# - single-file (npm single-file-cli, run with Debian's chromium; under
#   Node 20 it needs a CloseEvent global, and now and then it exits 0 without
#   writing a file: such a run is not counted and is run again);
# - Chromium's own archive, Page.captureSnapshot (bench/capture_snapshot.py).
#
# Two pages: the generated benchmark page (bench/generated_site.py, 455
# files) and a page its scripts build (bench/scripted_site.py). Prints each
# saver's time and the peak memory of it and its browser together (the
# processes' proportional set sizes summed), and the ratio of the live
# engine's time to single-file's (target: at most 1.0) and to
# captureSnapshot's; fails when a saver writes nothing.
#
#   bench/live_bench.sh [runs]       (after scripts/build.sh and, as root,
#                                     bench/install-bench-deps.sh)
#
# single-file is looked for in $PAGESTOWER_BENCH_PEERS (default
# /opt/pagestower-bench), where bench/install-bench-deps.sh puts it; it is
# the benchmark's only, never the program's.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
. bench/bench_lib.sh

chromium=${PAGESTOWER_CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] || { echo "live_bench: no chromium (install the chromium package)" >&2; exit 1; }
peers=${PAGESTOWER_BENCH_PEERS:-/opt/pagestower-bench}
single_file=$peers/node_modules/single-file-cli/single-file-node.js
[ -f "$single_file" ] || { echo "live_bench: no single-file in $peers (run bench/install-bench-deps.sh)" >&2; exit 1; }
browser_args='["--disable-gpu"]'
[ "$(id -u)" -eq 0 ] && browser_args='["--no-sandbox","--disable-gpu"]'

# timed NAME FILE COMMAND...: RUNS runs of COMMAND, each after FILE is
# removed and counted only once it has written FILE (a run that exits 0
# without it is run again, up to three times); prints "seconds kilobytes".
timed() {
  local name=$1 file=$2 seconds=0 peak=0 tries
  shift 2
  for _ in $(seq "$runs"); do
    for tries in 1 2 3 4; do
      read -r s k < <(python3 bench/tree_measure.py 1 "rm -rf '$file' '${file%.*}_files'" "$@")
      [ -e "$file" ] && break
      [ "$tries" -eq 4 ] && { echo "live_bench: $name wrote no $file in four tries" >&2; exit 1; }
    done
    seconds=$(awk -v a="$seconds" -v b="$s" 'BEGIN { print a + b }')
    [ "$k" -gt "$peak" ] && peak=$k
  done
  echo "$seconds $peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f MB", k / 1024 }'; }

bench_page() {
  local title=$1 site=$2
  serve "$site"
  read -r ours ours_kb < <(timed pagestower "$work/ours.htm" \
    "$pagestower" save "$url" -o "$work/ours.htm" --engine chromium --quiet)
  read -r sf sf_kb < <(timed single-file "$work/single-file.html" \
    node --require "$work/close-event.cjs" "$single_file" --browser-executable-path="$chromium" \
    --browser-args="$browser_args" "$url" "$work/single-file.html")
  read -r snap snap_kb < <(timed captureSnapshot "$work/snapshot.mht" \
    python3 bench/capture_snapshot.py "$chromium" "$url" "$work/snapshot.mht")
  stop
  echo "$title ($runs runs each, $server_name):"
  printf '  %-36s %8.3f s  %s\n' "pagestower --engine chromium" "$ours" "$(mb "$ours_kb")"
  printf '  %-36s %8.3f s  %s\n' "single-file" "$sf" "$(mb "$sf_kb")"
  printf '  %-36s %8.3f s  %s\n' "Page.captureSnapshot" "$snap" "$(mb "$snap_kb")"
  echo "  time against single-file: $(ratio "$ours" "$sf") (target: at most 1.0); against captureSnapshot: $(ratio "$ours" "$snap")"
}

# single-file-cli expects the browsers' CloseEvent, which Node 20 lacks.
cat > "$work/close-event.cjs" <<'JS'
globalThis.CloseEvent ??= class CloseEvent extends Event {
  constructor(type, init = {}) {
    super(type, init);
    this.code = init.code ?? 0;
    this.reason = init.reason ?? "";
    this.wasClean = init.wasClean ?? false;
  }
};
JS

python3 bench/generated_site.py "$work/generated" 0
python3 bench/scripted_site.py "$work/scripted"
bench_page "The generated page (455 files)" "$work/generated"
bench_page "A page its scripts build" "$work/scripted"

#!/usr/bin/env bash
# A batch of documentation pages: `pagestower save -i LIST -P DIR -j 8`
# against `wget -p -k -i LIST` of the same list, in the same run, from the
# same loopback server.
#
# The site: 200 pages of a generated manual, each with its sections, a
# table, a code sample and links to its neighbours, the manual's style
# sheet, script and logo, and a figure of its own (4 files a page; 403
# files in all, as the sheet, script and logo are shared).
#
# 1. On loopback as it is (nginx where installed): what the work of a save
#    costs against wget's, which fetches and rewrites but analyses nothing.
# 2. From a server 20 ms away (bench/load_bench_server answering each
#    request after 20 ms): what a batch is for, the pages of a remote site.
# Prints the times and ratios (target: at most 0.30), and fails when a page
# of the list was not saved. The pages are loaded by the built-in engine,
# which fetches them as they stand, as wget does; Chromium (the default
# where it is installed) runs each page's scripts and waits for it to
# settle, more than a second a page.
#
#   bench/batch_bench.sh [runs] [pages] [delay-ms]   (after scripts/build.sh)
#
# BUILD_DIR picks the build measured (default: build). bench/install-bench-
# deps.sh installs nginx. Past figures are in bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
pages=${2:-200}
delay_ms=${3:-20}
# The build's program, a work folder removed on exit; measure, serve, stop.
. bench/bench_lib.sh

python3 - "$work/site" "$pages" <<'PY'
import os, struct, sys, zlib
root, pages = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
def png(seed, w, h):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(((x * seed + y * 3) % 256) for x in range(w * 3)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
def write(name, data):
    with open(os.path.join(root, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
write("manual.css", "".join(f".s{i} {{ margin: {i % 9}px; color: #{i * 37 % 4096:03x}; }}\n" for i in range(300))
      + "body { font: 15px/1.5 sans-serif; max-width: 48em; margin: auto; }\npre { background: #eee; }\n")
write("manual.js", "".join(f"function f{i}() {{ return {i}; }}\n" for i in range(200)))
write("logo.png", png(7, 120, 40))
words = "the manual tells how each command reads its options and what it writes".split()
for n in range(1, pages + 1):
    write(f"figure{n}.png", png(n, 200 + n % 40, 120))
    sections = "".join(
        f"<h2 id=s{s}>{n}.{s} Section</h2>\n<p>" + " ".join(words[(s + k) % len(words)] for k in range(120)) + "</p>\n"
        f"<pre>command --option={s} file{s}.txt</pre>\n" for s in range(1, 7))
    rows = "".join(f"<tr><td>option{r}</td><td>{r * n}</td><td>what it does</td></tr>\n" for r in range(12))
    neighbours = "".join(f'<a href="page{m}.html">page {m}</a> ' for m in (n - 1, n + 1) if 1 <= m <= pages)
    write(f"page{n}.html", f"""<!DOCTYPE html><html><head><meta charset=utf-8><title>Manual {n}</title>
<link rel=stylesheet href=manual.css><script src=manual.js></script></head><body>
<img src=logo.png alt=logo><h1>Manual, chapter {n}</h1><nav>{neighbours}</nav>
{sections}<table>{rows}</table><img src="figure{n}.png" alt="figure {n}"></body></html>
""")
PY
# The pages' own settings: the user's remembered choices neither shape
# nor change them.
export XDG_CONFIG_HOME=$work/config
delayed_server=$build/bench/load_bench_server
[ -x "$delayed_server" ] || { echo "batch_bench: build first ($delayed_server is missing)" >&2; exit 1; }

# compare LABEL BASE: both clients on the list of pages at BASE; prints
# the times and the ratio.
compare() {
  local label=$1 base=$2
  for n in $(seq "$pages"); do echo "$base/page$n.html"; done > "$work/list.txt"
  # One warm-up of each, so that neither pays for a cold file cache.
  rm -rf "$work/warm" "$work/wget-warm"
  "$pagestower" save -i "$work/list.txt" -P "$work/warm" -j 8 --quiet --engine builtin
  wget -q -p -k -e robots=off -i "$work/list.txt" -P "$work/wget-warm"
  ours=$(measure "$runs" "rm -rf '$work/ours'" "$pagestower" save -i "$work/list.txt" -P "$work/ours" -j 8 --quiet --engine builtin)
  theirs=$(measure "$runs" "rm -rf '$work/wget'" wget -q -p -k -e robots=off -i "$work/list.txt" -P "$work/wget")
  read -r our_time our_peak <<<"$ours"
  read -r wget_time wget_peak <<<"$theirs"
  saved=$(find "$work/ours" -maxdepth 1 -name '*.htm' | wc -l)
  [ "$saved" -eq "$pages" ] || { echo "batch_bench: $((pages - saved)) pages were not saved" >&2; exit 1; }
  printf '%s\n' "$label"
  printf '  pagestower save -i -P -j 8: %.3f s for %d runs, peak %d MB\n' "$our_time" "$runs" $((our_peak / 1024))
  printf '  wget -p -k -i:              %.3f s for %d runs, peak %d MB\n' "$wget_time" "$runs" $((wget_peak / 1024))
  printf '  ratio pagestower / wget: %s (target at most 0.30)\n' \
    "$(awk -v a="$our_time" -v b="$wget_time" 'BEGIN { printf "%.2f", a / b }')"
}

printf 'site: %d manual pages, each with a style sheet, a script, a logo and a figure; %d cores\n' \
  "$pages" "$(nproc)"
serve "$work/site"
compare "1. loopback ($server_name):" "${url%/index.html}"
stop
server_start '[ -s "$work/port" ]' "$delayed_server" "$work/site" "$delay_ms" > "$work/port" ||
  { echo "batch_bench: the delaying server did not start" >&2; exit 1; }
compare "2. a server $delay_ms ms away (load_bench_server):" "http://127.0.0.1:$(cat "$work/port")"
stop

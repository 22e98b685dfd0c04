#!/usr/bin/env bash
# Saving a large index page: `pagestower save` (loading the page as a
# browser, then saving it complete) against `wget -p -k` on the same page,
# in the same run, from the same loopback server.
#
# 1. A generated page shaped like a documentation set's general index:
#    1.7 MB, 14,000 anchors into 400 pages (each under many fragments) and
#    15 resources (5 style sheets, 5 scripts, 5 images). Prints both times
#    and their ratio (target: at most 0.20).
# 2. The same page with 1,000 to 16,000 anchors: pagestower's save time for
#    each, and the time per thousand links, which stays flat when the cost
#    grows linearly with the page.
#
#   bench/index_bench.sh [runs]     (after scripts/build.sh)
#
# BUILD_DIR picks the build measured (default: build). Past figures are in
# bench/RESULTS.md.
#
# bench/install-bench-deps.sh installs nginx, the server both clients are
# measured against.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
# The build's program, a work folder removed on exit; measure, serve, stop.
. bench/bench_lib.sh

# index FOLDER LINKS: the generated index with LINKS anchors.
index() {
  python3 - "$1" "$2" <<'PY'
import os, struct, sys, zlib
root, links = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.join(root, "_static"))
def png(seed):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    w, h = 16 + seed, 16
    raw = b"".join(b"\x00" + bytes(((x * seed + y) % 256) for x in range(w * 3)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
def write(name, data):
    with open(os.path.join(root, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
for i in range(5):
    write(f"_static/sheet{i}.css", "".join(f".c{i}-{j} {{ margin: {j}px; }}\n" for j in range(100)))
    write(f"_static/script{i}.js", "".join(f"var v{i}_{j} = {j};\n" for j in range(100)))
    write(f"_static/icon{i}.png", png(i + 1))
head = "".join(f'<link rel="stylesheet" href="_static/sheet{i}.css" type="text/css">\n' for i in range(5))
head += "".join(f'<script src="_static/script{i}.js"></script>\n' for i in range(5))
icons = "".join(f'<img src="_static/icon{i}.png" alt="">' for i in range(5))
words = ["join", "split", "strip", "format", "encode", "replace", "find", "count", "index", "lower"]
rows = []
for i in range(links):
    module = f"module{i % 400}"
    name = f"{words[i % 10]}{i}"
    rows.append(f'<li><a href="library/{module}.html#{module}.{name}">{name}() (in module {module}, '
                f'the generated index)</a></li>\n')
write("index.html",
      f'<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>Index</title>\n{head}</head>\n'
      f'<body><div class="related">{icons}</div><h1>Index</h1><table class="indextable"><tr><td><ul>\n'
      f'{"".join(rows)}</ul></td></tr></table></body></html>\n')
PY
}

ours() { measure "$1" "rm -rf '$work/ours'" "$pagestower" save "$url" -o "$work/ours/page.htm" --quiet; }

index "$work/site" 14000
serve "$work/site"
# One warm-up of each, so that neither pays for a cold file cache.
"$pagestower" save "$url" -o "$work/warm/page.htm" --quiet
wget -q -p -k -e robots=off -P "$work/wget-warm" "$url"
read -r our_time _ <<<"$(ours "$runs")"
read -r wget_time _ <<<"$(measure "$runs" "rm -rf '$work/wget'" wget -q -p -k -e robots=off -P "$work/wget" "$url")"
stop
printf 'server: %s; %d cores\n' "$server_name" "$(nproc)"
printf 'page: %d KB, %d anchors, %d files saved\n' "$(( $(stat -c %s "$work/site/index.html") / 1024 ))" \
  "$(grep -c '<a ' "$work/site/index.html")" "$(find "$work/ours" -type f | wc -l)"
printf 'pagestower save: %.3f s a run (%d runs)\n' "$(awk -v t="$our_time" -v n="$runs" 'BEGIN { print t / n }')" "$runs"
printf 'wget -p -k:      %.3f s a run\n' "$(awk -v t="$wget_time" -v n="$runs" 'BEGIN { print t / n }')"
printf 'ratio pagestower / wget -p -k: %.2f (target at most 0.20)\n' \
  "$(awk -v a="$our_time" -v b="$wget_time" 'BEGIN { print a / b }')"

printf '\n%8s %10s %14s\n' links seconds 's/1000 links'
for links in 1000 2000 4000 8000 16000; do
  rm -rf "$work/site" "$work/ours"
  index "$work/site" "$links"
  serve "$work/site"
  read -r seconds _ <<<"$(ours "$runs")"
  stop
  awk -v l="$links" -v t="$seconds" -v n="$runs" 'BEGIN { printf "%8d %10.3f %14.4f\n", l, t / n, t / n / l * 1000 }'
done

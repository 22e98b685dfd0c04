#!/usr/bin/env bash
# Page loading speed: the browser layer's loader (bench/load_page) against
# `wget -p` fetching the same page and its requisites, in the same run, from
# the same loopback server.
#
# The page: 300 images, 10 style sheets, 10 scripts and 4 frames with 20
# images each. Prints both times and their ratio (target: at most 0.5).
#
#   bench/load_bench.sh [runs]        (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
loader=${BUILD_DIR:-build}/bench/load_page
server=${BUILD_DIR:-build}/bench/load_bench_server
for tool in "$loader" "$server"; do
  [ -x "$tool" ] || { echo "load_bench: build first ($tool is missing)" >&2; exit 1; }
done
command -v wget >/dev/null || { echo "load_bench: wget is missing (scripts/install-deps.sh)" >&2; exit 1; }

# A work folder and the server, both gone on exit.
. scripts/serve_lib.sh

# The site.
python3 - "$work/site" <<'PY'
import os, struct, sys, zlib
root = sys.argv[1]
os.makedirs(root)
def png(seed):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    w, h = 16 + seed % 17, 16 + seed % 13
    raw = b"".join(b"\x00" + b"".join(bytes(((x * seed + y) % 256, (y * 7 + x) % 256, seed % 256))
                                      for x in range(w)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
def write(name, data):
    with open(os.path.join(root, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
for i in range(300 + 4 * 20):
    write(f"img{i}.png", png(i + 1))
for i in range(10):
    write(f"sheet{i}.css", "".join(f".c{i}-{j} {{ margin: {j}px; }}\n" for j in range(200)))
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

# The server: a pool of threads, keep-alive, on a free port.
server_start '[ -s "$work/port" ]' "$server" "$work/site" > "$work/port" ||
  { echo "load_bench: the server did not start" >&2; exit 1; }
url="http://127.0.0.1:$(cat "$work/port")/index.html"

now() { date +%s.%N; }

# One warm-up of each, so that neither pays for a cold file cache.
"$loader" "$url" >/dev/null
wget -q -p -e robots=off -P "$work/wget-warm" "$url"

start=$(now)
summary=$("$loader" "$url" "$runs")
loader_time=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

start=$(now)
for run in $(seq "$runs"); do
  rm -rf "$work/wget"
  wget -q -p -e robots=off -P "$work/wget" "$url"
done
wget_time=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
wget_files=$(find "$work/wget" -type f | wc -l)

printf 'page: %s\n' "$summary"
printf 'loader: %.3f s for %d runs\n' "$loader_time" "$runs"
printf 'wget -p: %.3f s for %d runs (%d files each)\n' "$wget_time" "$runs" "$wget_files"
printf 'ratio loader / wget -p: %.2f (target at most 0.50)\n' "$(awk -v a="$loader_time" -v b="$wget_time" 'BEGIN { print a / b }')"

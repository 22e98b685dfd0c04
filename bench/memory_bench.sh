#!/usr/bin/env bash
# Peak memory of `pagestower save` against its bounds, measured in the same
# run on pages of three shapes, served from the same loopback server:
#
# 1. a general index (the shape of a documentation set's index: 1.7 MB of
#    nested lists of links, about ten bytes of page per node);
# 2. a 60 MB page of paragraphs (under the 64 MiB text bound, so analysed);
# 3. a page of 100,000 images, and beside it, as its peer, the same page
#    with a tag that loads nothing in place of each <img>.
#
# For 1 and 2 it prints the peak resident memory against the page's bound,
# 8 times its text plus 64 MiB (target: a ratio of at most 1.00); for 3
# what each image costs, the two pages' peaks apart over 100,000, against
# 2 KiB (target: at most 1.00). Past figures are in bench/RESULTS.md.
#
#   bench/memory_bench.sh [runs]        (after scripts/build.sh; runs: 1)
#
# BUILD_DIR picks the build measured (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1}
pagestower=${BUILD_DIR:-build}/host/pagestower
server=${BUILD_DIR:-build}/bench/load_bench_server
for tool in "$pagestower" "$server"; do
  [ -x "$tool" ] || { echo "memory_bench: build first ($tool is missing)" >&2; exit 1; }
done

# A work folder and the server, both gone on exit.
. scripts/serve_lib.sh

python3 - "$work/site" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, "i"))
def write(name, text):
    with open(os.path.join(root, name), "w") as f:
        f.write(text)
# A general index: entries of a link, a parenthesised link and a nested
# list of one link each, until 1.7 MB.
parts = ['<!DOCTYPE html><html><head><title>Index</title></head><body><div class="body"><h1>Index</h1>'
         '<table class="indextable genindextable"><tr><td><ul>']
size, n = len(parts[0]), 0
while size < 1_700_000:
    n += 1
    entry = (f'<li><a href="library/mod{n}.html#module-name{n}">name{n}()</a> (in module '
             f'<a href="library/m{n % 500}.html">m{n % 500}</a>)<ul><li>'
             f'<a href="library/mod{n}.html#attr{n}">attribute</a></li></ul></li>\n')
    parts.append(entry)
    size += len(entry)
parts.append('</ul></td></tr></table></div></body></html>')
write("index.html", "".join(parts))
# Paragraphs of text with a little markup, until 60 MB.
parts, size, n = ["<html><body>"], 12, 0
while size < 60_000_000:
    paragraph = f'<p class="c{n % 10}">{"w" * 150} <b>bold</b> <a href="p{n}.html">link</a></p>\n'
    parts.append(paragraph)
    size += len(paragraph)
    n += 1
parts.append("</body></html>")
write("large.html", "".join(parts))
# 100,000 images, and the same text with a tag of the same length that
# loads nothing.
write("images.html", "<html><body>" + "".join(f'<img src="i/{k}.gif">' for k in range(100000)) + "</body></html>")
write("peer.html", "<html><body>" + "".join(f'<xyz src="i/{k}.gif">' for k in range(100000)) + "</body></html>")
gif = b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"
for k in range(100000):
    with open(os.path.join(root, "i", f"{k}.gif"), "wb") as f:
        f.write(gif)
PY

server_start '[ -s "$work/port" ]' "$server" "$work/site" > "$work/port" ||
  { echo "memory_bench: the server did not start" >&2; exit 1; }
base="http://127.0.0.1:$(cat "$work/port")"

# peak PAGE: the largest peak resident memory of `runs` saves, in KiB.
peak() {
  local most=0 kib
  for _ in $(seq "$runs"); do
    rm -rf "$work/out"
    mkdir "$work/out"
    kib=$( { /usr/bin/time -f %M "$pagestower" save "$base/$1" -o "$work/out/page.htm" --quiet >/dev/null; } 2>&1 | tail -1)
    [ "$kib" -gt "$most" ] && most=$kib
  done
  echo "$most"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "memory_bench: peak resident memory of pagestower save ($runs run(s) each)"
for page in index.html large.html; do
  text=$(stat -c %s "$work/site/$page")
  kib=$(peak "$page")
  bound=$(awk -v t="$text" 'BEGIN { printf "%d", (8 * t + 64 * 1048576) / 1024 }')
  awk -v p="$page" -v t="$text" -v k="$kib" -v b="$bound" 'BEGIN {
    printf "  %-12s %6.1f MiB of text: peak %7.1f MiB, bound %7.1f MiB (8x text + 64 MiB): %.2f of the bound (%.1f times its text)\n",
      p, t / 1048576, k / 1024, b / 1024, k / b, k * 1024 / t }'
done
images=$(peak images.html)
peer=$(peak peer.html)
awk -v i="$images" -v p="$peer" 'BEGIN {
  each = (i - p) * 1024 / 100000
  printf "  images.html  100,000 images: peak %.1f MiB, peer without loads %.1f MiB: %.0f bytes an image, %.2f of 2 KiB\n",
    i / 1024, p / 1024, each, each / 2048 }'

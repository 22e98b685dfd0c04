#!/usr/bin/env python3
# The generated benchmark page: python3 bench/generated_site.py FOLDER
# IMAGE-BYTES. 300 images, 10 style sheets naming 5 images each by url(),
# 10 scripts and 4 frames of 20 images each (455 files with the page);
# images of IMAGE-BYTES (0: small real PNGs) are a PNG header followed by
# filler, which is all a content-type check reads.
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

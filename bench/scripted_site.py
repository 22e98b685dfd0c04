#!/usr/bin/env python3
# A page its scripts build: python3 bench/scripted_site.py FOLDER. Its
# served HTML is a skeleton; a script fetches a JSON list of 200 entries and
# builds a table of them with 100 images it sets, inserts a style sheet and
# a second script, draws a canvas chart and loads a web font with FontFace.
import json, os, struct, sys, zlib
root = sys.argv[1]
os.makedirs(root)
def png(seed):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    w, h = 24 + seed % 9, 16 + seed % 7
    raw = b"".join(b"\x00" + bytes(((x * seed + y * 3) % 256) for x in range(w * 3)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
def write(name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
for i in range(100):
    write(f"img/ship{i}.png", png(i + 1))
rows = [{"name": f"Ship {i}", "port": ["Vallborg", "Oskvik", "Tallmark"][i % 3], "tons": 100 + i * 7,
         "image": f"img/ship{i % 100}.png" if i < 100 else None} for i in range(200)]
write("data/ships.json", json.dumps(rows))
write("late.css", "".join(f".r{i} td {{ color: #{(i * 37) % 256:02x}3050; }}\n" for i in range(200)))
write("late.js", "document.getElementById('status').textContent = 'built ' + document.querySelectorAll('tr').length + ' rows';\n")
font = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "sites", "resources", "fonts", "blocks.ttf")
with open(font, "rb") as f:
    write("fonts/blocks.ttf", f.read())
write("index.html", """<!DOCTYPE html>
<html><head><title>Ships, built by scripts</title>
<style>body { font: 14px sans-serif; } .blocks { font-family: Blocks, monospace; }</style></head>
<body><h1 class="blocks">Ships</h1><p id="status">loading</p><canvas id="chart" width="600" height="120"></canvas>
<table id="ships"></table>
<script>
fetch('data/ships.json').then(r => r.json()).then(ships => {
  const table = document.getElementById('ships');
  ships.forEach((ship, i) => {
    const row = table.insertRow();
    row.className = 'r' + i;
    row.insertCell().textContent = ship.name;
    row.insertCell().textContent = ship.port;
    row.insertCell().textContent = ship.tons;
    if (ship.image) { const image = new Image(); image.src = ship.image; row.insertCell().appendChild(image); }
  });
  const context = document.getElementById('chart').getContext('2d');
  ships.slice(0, 60).forEach((ship, i) => context.fillRect(i * 10, 120 - ship.tons / 14, 8, ship.tons / 14));
  const sheet = document.createElement('link');
  sheet.rel = 'stylesheet';
  sheet.href = 'late.css';
  document.head.appendChild(sheet);
  const script = document.createElement('script');
  script.src = 'late.js';
  document.body.appendChild(script);
});
new FontFace('Blocks', 'url(fonts/blocks.ttf)').load().then(face => document.fonts.add(face));
</script></body></html>
""")

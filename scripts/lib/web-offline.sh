#!/bin/sh
# Makes the page installable and playable offline: writes into SITE the web
# app manifest (pelinvort.webmanifest, the page's own colours), its icons
# (made from the desktop's icon), offline.js, which registers the service
# worker, and the worker itself, sw.js, which lists every file of the page
# (but the licences and the framed copy) with its SHA-256 and is named by
# them. Run once every
# other file of the page is in SITE: a file that comes later is not kept.
#
# usage: scripts/lib/web-offline.sh SITE
#
# The same files give the same bytes: the icons come from one picture by
# fixed steps, the list goes by name.
set -eu
[ $# -eq 1 ] || { echo "usage: $0 SITE" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
site=$(cd "$1" && pwd)
cp "$root/shell/web/offline.js" "$site/"
/usr/bin/python3 - "$root" "$site" <<'EOF_PY'
import hashlib, json, os, re, sys

from PIL import Image

root, site = sys.argv[1:]

# The page's colour: the background its CSS gives the whole page (html),
# in index.html or a style sheet beside it.
styles = []
for top, _, files in os.walk(site):
    for name in sorted(files):
        if name == "index.html" or name.endswith(".css"):
            with open(os.path.join(top, name), encoding="utf-8") as f:
                styles.append(f.read())
found = re.search(
    r"(?:^|[}\s,])html\s*\{[^}]*?background(?:-color)?\s*:\s*#([0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b",
    "\n".join(styles),
)
if not found:
    sys.exit("web-offline: no background colour for html in the page's CSS")
colour = "#" + "".join(c * (6 // len(found.group(1))) for c in found.group(1).lower())

# The desktop's icon, 128 px of pixel art: at 512 px its pixels four times
# their size; at 192 px (one and a half) three times, then halved by the mean
# of each square of four, so that no pixel comes out wider than the next.
icons = []
with Image.open(os.path.join(root, "assets", "pelinvort.png")) as picture:
    picture = picture.convert("RGBA")
    for size, grown in ((192, 3), (512, 4)):
        icon = picture.resize((picture.width * grown, picture.height * grown), Image.NEAREST)
        if icon.width != size:
            icon = icon.resize((size, size), Image.BOX)
        name = f"icon-{size}.png"
        icon.save(os.path.join(site, name), optimize=True)
        icons.append({"src": name, "sizes": f"{size}x{size}", "type": "image/png"})

manifest = {
    "name": "Pelinvort",
    "short_name": "Pelinvort",
    "start_url": "./",
    "scope": "./",
    "display": "standalone",
    "background_color": colour,
    "theme_color": colour,
    "icons": icons,
}
with open(os.path.join(site, "pelinvort.webmanifest"), "w", encoding="utf-8") as f:
    f.write(json.dumps(manifest, indent=2) + "\n")

# Every file of the page but the worker, the licences and the framed copy of
# the game (fetched only in a sandboxed frame, where no worker runs), by name.
files = {}
for top, dirs, names in os.walk(site):
    dirs[:] = [d for d in dirs if d != "licences"]
    for name in names:
        path = os.path.join(top, name)
        rel = os.path.relpath(path, site).replace(os.sep, "/")
        if rel not in ("sw.js", "pelinvort-framed.js"):
            with open(path, "rb") as f:
                files[rel] = hashlib.sha256(f.read()).hexdigest()
files = dict(sorted(files.items()))
version = hashlib.sha256("".join(f"{n}\0{d}\n" for n, d in files.items()).encode()).hexdigest()

with open(os.path.join(root, "shell", "web", "sw.js"), encoding="utf-8") as f:
    worker = f.read()
for key, value in (("VERSION", '""'), ("FILES", "{}")):
    written = json.dumps(version[:16]) if key == "VERSION" else json.dumps(files, indent=2)
    worker, count = re.subn(rf"^const {key} = {re.escape(value)};$",
                            lambda _: f"const {key} = {written};", worker, flags=re.M)
    if count != 1:
        sys.exit(f"web-offline: shell/web/sw.js has no line const {key} = {value};")
with open(os.path.join(site, "sw.js"), "w", encoding="utf-8") as f:
    f.write(worker)
EOF_PY

#!/bin/sh
# Packs the files of FOLDER as the page's working directory, into
# SITE/pelinvort.data and SITE/pelinvort-data.js, which holds the sums of the
# data and of SITE/pelinvort.wasm; their sizes go into SITE/index.html, and
# both, as a script, into SITE/pelinvort-framed.js for a sandboxed frame.
# The tests pack their own folders (a picture missing, say) the same way.
#
# usage: scripts/lib/web-pack.sh FOLDER SITE
#
# The same files give the same bytes wherever and whenever they are packed:
# the files go in by name, not in the order the file system lists them; the
# packer runs in SITE, so the loader names the data by its own name, not by
# the builder's path; and the package's id, a random one by default, is made
# from the data.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 FOLDER SITE" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/web-env.sh"
folder=$(cd "$1" && pwd)
site=$(cd "$2" && pwd)
packer=$(em-config EMSCRIPTEN_ROOT)/tools/file_packager.py
cd "$site"
"$EMSDK_PYTHON" - "$packer" "$folder" <<'EOF'
import base64, hashlib, json, os, re, subprocess, sys, uuid, zlib

packer, folder = sys.argv[1:]
names = sorted(
    os.path.relpath(os.path.join(top, name), folder)
    for top, _, files in os.walk(folder)
    for name in files
)
# "src@dst"; an @ of a name itself is written @@.
preload = [
    os.path.join(folder, n).replace("@", "@@") + "@/" + n.replace("@", "@@") for n in names
]
run = subprocess.run(
    [sys.executable, packer, "pelinvort.data", "--preload", *preload, "--no-node",
     "--js-output=pelinvort-data.js"],
    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
)
# Said to every standalone packing; the game is linked with -sFORCE_FILESYSTEM.
said = [line for line in run.stderr.splitlines() if "-sFORCE_FILESYSTEM" not in line]
if said:
    print("\n".join(said), file=sys.stderr)
if run.returncode != 0:
    sys.exit(run.returncode)

# The id of what the page unpacks: the files' names and bytes.
with open("pelinvort.data", "rb") as f:
    digest = hashlib.sha256("\0".join(names).encode() + b"\0" + f.read())
data_id = uuid.UUID(digest.hexdigest()[:32])
with open("pelinvort-data.js", encoding="utf-8") as f:
    loader = f.read()
loader, found = re.subn(r'"package_uuid": "[0-9a-f-]{36}"', f'"package_uuid": "{data_id}"', loader)
if found != 1:
    sys.exit("web-pack: no package_uuid in pelinvort-data.js: the packer writes another loader")
# Each file's CRC-32, which the page checks before it runs them: a file
# damaged on its way to a site is then named as such.
sums = {}
for name in ("pelinvort.wasm", "pelinvort.data"):
    if os.path.exists(name):
        with open(name, "rb") as f:
            sums[name] = zlib.crc32(f.read())
loader += f"Module.fileSums = {json.dumps(sums, sort_keys=True)};\n"
with open("pelinvort-data.js", "w", encoding="utf-8") as f:
    f.write(loader)
# The same two files as a script, for a frame sandboxed without its origin:
# the site's files reach it only as scripts, which need no CORS. Fetched only
# there, so it costs other players nothing.
if len(sums) == 2:
    framed = {}
    for name in sorted(sums):
        with open(name, "rb") as f:
            framed[name] = base64.b64encode(f.read()).decode()
    with open("pelinvort-framed.js", "w", encoding="utf-8") as f:
        f.write(f"Module.framedFiles = {json.dumps(framed, sort_keys=True)};\n")
# Their sizes as built, into the page, for the loading line's total: what a
# server says it sends (Content-Length) is gzip's where it compresses.
if os.path.exists("index.html"):
    with open("index.html", encoding="utf-8") as f:
        page = f.read()
    sizes = " ".join(f"{n} {os.path.getsize(n)}" for n in sorted(sums))
    page, found = re.subn(r'data-sizes="[^"]*"', f'data-sizes="{sizes}"', page)
    if found != 1:
        sys.exit("web-pack: no data-sizes in index.html")
    with open("index.html", "w", encoding="utf-8") as f:
        f.write(page)
EOF

# --- Offline and installable (web-offline.sh): a page packed again, as the
# tests pack theirs, gets its service worker's list of files made again to
# match. A page being built gets it once all its files are in (web.sh).
if [ -f "$site/sw.js" ]; then
  "$root/scripts/lib/web-offline.sh" "$site"
fi

#!/usr/bin/env python3
"""What Windows and a player see of the download before the game runs, read from the files
themselves: the program's manifest, version and icon (its resources, read from the PE file),
the zip's dates and README.txt's credits.

    /usr/bin/python3 -m tests.windows_download DIR.zip ASSETS

DIR.zip is `scripts/windows.sh build DIR`'s zip; ASSETS the folder with pelinvort.png, the
Linux desktop entry's icon. Exits 1 naming each fault.
"""

import io
import os
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
import zipfile

from PIL import Image, ImageChops

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
# The compatibility GUIDs of Windows 7, 8, 8.1 and 10 (which 11 shares).
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
FREETYPE_CREDIT = "Portions of this software are copyright © The FreeType Project"


def resources(exe):
    """{type: {name: bytes}} of a PE file's resource directory (first language of each)."""
    if exe[:2] != b"MZ":
        raise ValueError("not a PE file")
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[pe : pe + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", exe, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", exe, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", exe, directories + 2 * 8)
    if rsrc_size == 0:
        return {}
    table = optional + optional_size
    spans = []
    for i in range(sections):
        size, rva, _, offset = struct.unpack_from("<IIII", exe, table + 40 * i + 8)
        spans.append((rva, size, offset))

    def at(rva):
        for start, size, offset in spans:
            if start <= rva < start + size:
                return offset + rva - start
        raise ValueError(f"RVA {rva:#x} in no section")

    try:
        base = at(rsrc_rva)
    except ValueError:
        return {}  # a directory whose section was taken out

    def entries(offset):
        names, ids = struct.unpack_from("<12xHH", exe, base + offset)
        for i in range(names + ids):
            name, target = struct.unpack_from("<II", exe, base + offset + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, names in entries(0):
        for name, languages in entries(names & 0x7FFFFFFF):
            _, leaf = next(entries(languages & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", exe, base + leaf)
            found.setdefault(kind, {})[name] = exe[at(rva) : at(rva) + size]
    return found


def version_strings(block):
    """The StringFileInfo of a VS_VERSIONINFO block, {key: value}."""
    strings = {}

    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", block, offset)
        end = block.index(b"\0\0", offset + 6)
        while (end - offset) % 2:
            end = block.index(b"\0\0", end + 1)
        key = block[offset + 6 : end].decode("utf-16-le")
        value = (end + 2 + 3) & ~3
        children = value + (value_length * (2 if kind == 1 else 1))
        text = block[value : value + value_length * 2].decode("utf-16-le").rstrip("\0")
        return key, text if kind == 1 else None, length, (children + 3) & ~3

    def walk(offset, stop, depth):
        while offset < stop:
            key, text, length, children = node(offset)
            if length == 0:
                break
            if depth == 3 and text is not None:
                strings[key] = text
            walk(children, offset + length, depth + 1)
            offset = (offset + length + 3) & ~3

    walk(0, len(block), 0)
    return strings


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project(pelinvort VERSION "):
                return line.split()[2]
    raise ValueError("no version in CMakeLists.txt")


def check_exe(exe, assets, faults):
    found = resources(exe)
    manifests = found.get(RT_MANIFEST, {})
    if 1 not in manifests:
        faults.append("no application manifest (RT_MANIFEST 1)")
    else:
        manifest = ET.fromstring(manifests[1])
        ids = {e.get("Id") for e in manifest.iter() if e.tag.endswith("}supportedOS")}
        for guid, name in SUPPORTED_OS.items():
            if guid not in ids:
                faults.append(f"the manifest does not name {name} (supportedOS)")
        settings = {e.tag.split("}")[1]: (e.text or "").strip() for e in manifest.iter()}
        for setting, value in (
            ("activeCodePage", "UTF-8"),
            ("longPathAware", "true"),
            ("dpiAware", "true"),
            ("dpiAwareness", "system"),
        ):
            if settings.get(setting) != value:
                faults.append(f"the manifest's {setting} is {settings.get(setting)!r}")
    versions = list(found.get(RT_VERSION, {}).values())
    strings = version_strings(versions[0]) if versions else {}
    wanted = project_version()
    for key, value in (
        ("ProductName", "Pelinvort"),
        ("FileVersion", wanted),
        ("ProductVersion", wanted),
        ("OriginalFilename", "pelinvort.exe"),
    ):
        if strings.get(key) != value:
            faults.append(f"the version resource's {key} is {strings.get(key)!r}, not {value!r}")
    for key in ("FileDescription", "LegalCopyright"):
        if not strings.get(key, "").strip():
            faults.append(f"the version resource has no {key}")
    groups = found.get(RT_GROUP_ICON, {})
    if not groups:
        faults.append("no icon group")
        return strings
    group = groups[min(groups)]
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    icons = found.get(RT_ICON, {})
    sizes = {}
    for i in range(count):
        width, height, *_, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        if ident not in icons:
            faults.append(f"the icon group names icon {ident}, which is not there")
            continue
        with Image.open(io.BytesIO(icons[ident])) as image:
            sizes[image.size] = image.convert("RGBA")
    for size in ((16, 16), (32, 32), (48, 48)):
        if size not in sizes:
            faults.append(f"no {size[0]} x {size[1]} icon")
    # The largest is the desktop entry's picture itself.
    with Image.open(os.path.join(assets, "pelinvort.png")) as picture:
        picture = picture.convert("RGBA")
        largest = sizes.get(picture.size)
        if largest is None or ImageChops.difference(largest, picture).getbbox() is not None:
            faults.append(f"no icon of {picture.size} that is assets/pelinvort.png")
    return strings


def commit_time():
    when = os.environ.get("SOURCE_DATE_EPOCH")
    if when is None:
        done = subprocess.run(
            ["git", "-C", ROOT, "log", "-1", "--format=%ct"], capture_output=True, text=True
        )
        when = done.stdout.strip()
    # A zip's times are to two seconds.
    moment = time.gmtime(int(when))
    return moment[:5] + (moment[5] // 2 * 2,)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    download, assets = argv
    faults = []
    with zipfile.ZipFile(download) as z:
        exe = z.read("pelinvort/pelinvort.exe")
        readme = z.read("pelinvort/README.txt").decode("utf-8-sig")
        dates = {info.date_time for info in z.infolist()}
    strings = check_exe(exe, assets, faults)
    when = commit_time()
    if dates != {when}:
        faults.append(f"the zip's entries are dated {sorted(dates)}, not the commit's {when}")
    if FREETYPE_CREDIT not in readme:
        faults.append(f"README.txt lacks {FREETYPE_CREDIT!r}")
    for fault in faults:
        print(f"windows: {fault}", file=sys.stderr)
    if faults:
        return 1
    dated = time.strftime("%Y-%m-%d %H:%M:%S", when + (0,) * 3)
    print(
        f"windows: pelinvort.exe has a manifest (Windows 7 to 11, UTF-8, long paths, DPI aware),"
        f" {strings['ProductName']} {strings['FileVersion']} ({strings['FileDescription']}) and"
        f" its icon; the zip's entries are dated {dated} UTC; README.txt credits FreeType"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

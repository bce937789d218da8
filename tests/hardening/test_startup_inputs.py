#!/usr/bin/env python3
"""Bad start-up conditions, one row each: a clean failure or a normal start, never a crash.

usage: python3 -m tests.hardening.test_startup_inputs BINARY ASSETS [unittest options]

A row that fails must exit with status 1 after exactly one line on stderr that
names the file at fault (where there is one) and nothing on stdout. A row that
starts must show its menu, then exit with status 0 on SIGTERM. No row may end
by a signal or hang. Each row that needs a display gets its own Xvfb.
"""

import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass
from typing import Callable, Optional

from tests import harness
from tests.harness import PICTURES, big_pictures
from tests.harness.big_pictures import PALETTE, RGBA

FAILS, STARTS, EITHER = "exit 1 with one line", "normal start", "either, cleanly"
# Bounds a hang, not a speed: a failing start-up takes well under a second.
DEADLINE = 60.0
JPEGS = [p for p in PICTURES if p.endswith(".jpg")]
PNGS = [p for p in PICTURES if p.endswith(".png")]

RESULTS = []  # (row, expected, seen), printed as a table at the end


def convert():
    # /usr/bin/convert is ImageMagick's; something earlier on PATH may stand in for it.
    return "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


def made_with_imagemagick(*args, out=""):
    """Content maker: `convert ARGS... OUTpath`; the format is the extension's unless OUT
    names one (such as "PNG32:")."""

    def make(path):
        subprocess.run([convert(), *args, out + path], check=True, capture_output=True, timeout=120)

    return make


def written(data_for):
    def make(path):
        with open(path, "wb") as f:
            f.write(data_for(path))

    return make


def noise(path, size=4096):
    return random.Random(os.path.basename(path)).randbytes(size)


def truncated(path):
    with open(os.path.join(harness.ASSETS, os.path.basename(path)), "rb") as f:
        data = f.read()
    return data[: len(data) // 2]


def corrupted(path):
    """The real picture with noise over the second half: headers intact, pixel data not."""
    with open(os.path.join(harness.ASSETS, os.path.basename(path)), "rb") as f:
        data = f.read()
    half = len(data) // 2
    return data[:half] + noise(path, len(data) - half - 16) + data[-16:]


def unix_socket(path):
    with socket.socket(socket.AF_UNIX) as s:
        s.bind(path)


def link_to(target):
    return lambda path: os.symlink(target, path)


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
JPEG_START = b"\xff\xd8\xff\xe0"
TEXT = b"Just some text, saved under a picture's name.\nSecond line.\n"
# The game's limit: a decoded picture may take 3 x 8192 x 8192 bytes, and SDL_image decodes a
# JPEG to 3 bytes a pixel, a PNG with alpha to 4 and a GIF to 1. These sizes are just inside
# it; the rows past it add a little.
JPEG_SIDE_AT_LIMIT = 8192
RGBA_AT_LIMIT = (8192, 6144)
GIF_SIDE_AT_LIMIT = 14000
# An XPM that declares 30000 x 30000 pixels and holds one row of four.
HUGE_XPM = b'/* XPM */\nstatic char *x[] = {\n"30000 30000 1 1",\n"a c #ff0000",\n"aaaa"\n};\n'


@dataclass
class Row:
    name: str
    expected: str
    picture: Optional[str] = None  # the picture replaced (or removed)
    content: Optional[Callable[[str], None]] = None  # writes the replacement; None: removed
    display: str = "xvfb"  # "xvfb", "unset" or "dead"
    runtime_dir: bool = True  # XDG_RUNTIME_DIR set, as in a desktop session
    no_fonts: bool = False
    mentions: Optional[str] = None  # what the one line must name besides the picture


def rows():
    table = [
        Row("no-display-unset", FAILS, display="unset", mentions="display"),
        Row("no-display-dead-server", FAILS, display="dead", mentions="display"),
        Row(
            "no-display-no-runtime-dir",
            FAILS,
            display="unset",
            runtime_dir=False,
            mentions="display",
        ),
        Row("no-usable-font", FAILS, no_fonts=True, mentions="font"),
    ]
    for p in PICTURES:
        table += [
            Row(f"missing-{p}", FAILS, p),
            Row(f"empty-{p}", FAILS, p, written(lambda _: b"")),
            Row(f"garbage-{p}", FAILS, p, written(noise)),
            Row(f"text-file-as-{p}", FAILS, p, written(lambda _: TEXT)),
            Row(f"1x1-{p}", STARTS, p, made_with_imagemagick("-size", "1x1", "xc:red")),
        ]
    for p in PNGS[-1:]:
        table += [
            Row(
                f"png-signature-then-garbage-{p}",
                FAILS,
                p,
                written(lambda path: PNG_SIGNATURE + noise(path)),
            ),
            Row(f"truncated-{p}", EITHER, p, written(truncated)),
            Row(f"corrupt-pixels-{p}", EITHER, p, written(corrupted)),
            Row(f"directory-as-{p}", FAILS, p, os.mkdir),
            Row(
                f"4000x4000-{p}",
                STARTS,
                p,
                made_with_imagemagick(
                    "-size", "4000x4000", "gradient:#ff000080-#0000ff", out="PNG32:"
                ),
            ),
        ]
    for p in JPEGS[:1]:
        table += [
            Row(
                f"jpeg-marker-then-garbage-{p}",
                FAILS,
                p,
                written(lambda path: JPEG_START + noise(path)),
            ),
            Row(f"truncated-{p}", EITHER, p, written(truncated)),
            Row(f"corrupt-pixels-{p}", EITHER, p, written(corrupted)),
            Row(
                f"4000x4000-{p}",
                STARTS,
                p,
                made_with_imagemagick("-size", "4000x4000", "gradient:red-blue"),
            ),
        ]
    table += [
        Row("named-pipe-as-player.jpg", FAILS, "player.jpg", os.mkfifo, mentions="named pipe"),
        Row("named-pipe-as-Alien2_0.png", FAILS, "Alien2_0.png", os.mkfifo, mentions="named pipe"),
        Row("socket-as-8.png", FAILS, "8.png", unix_socket, mentions="socket"),
        Row(
            "device-as-texturakamnya.jpg",
            FAILS,
            "texturakamnya.jpg",
            link_to("/dev/zero"),
            mentions="device",
        ),
    ]
    w, h = RGBA_AT_LIMIT
    side, gif = JPEG_SIDE_AT_LIMIT, GIF_SIDE_AT_LIMIT
    table += [
        Row(f"{w}x{h}-rgba-Alien3_0.png", STARTS, "Alien3_0.png", big_pictures.png(w, h, RGBA)),
        Row(
            f"{w}x{h + 56}-rgba-Alien2_0.png",
            FAILS,
            "Alien2_0.png",
            big_pictures.png(w, h + 56, RGBA),
            mentions="too large",
        ),
        Row(
            f"{side}x{side}-player.jpg",
            STARTS,
            "player.jpg",
            big_pictures.pillow("L", side, side, "JPEG", 200, quality=50),
        ),
        Row(
            f"{side + 8}x{side + 8}-player.jpg",
            FAILS,
            "player.jpg",
            big_pictures.pillow("L", side + 8, side + 8, "JPEG", 200, quality=50),
            mentions="too large",
        ),
        Row(
            "20000x20000-8.png",
            FAILS,
            "8.png",
            big_pictures.png(20000, 20000, PALETTE),
            mentions="too large",
        ),
        Row(
            f"gif-{gif}x{gif}-as-8.png",
            STARTS,
            "8.png",
            big_pictures.pillow("P", gif, gif, "GIF", 1),
        ),
        Row(
            f"gif-{gif + 200}x{gif + 200}-as-8.png",
            FAILS,
            "8.png",
            big_pictures.pillow("P", gif + 200, gif + 200, "GIF", 1),
            mentions="too large",
        ),
        Row("huge-xpm-as-Alien2_0.png", FAILS, "Alien2_0.png", written(lambda _: HUGE_XPM)),
    ]
    return table


def free_display_number(start=999):
    n = start
    while os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
        n += 1
    return n


class StartupInputs(unittest.TestCase):
    def run_row(self, row):
        work = harness.make_workdir(harness.ASSETS, missing=(row.picture,) if row.picture else ())
        self.addCleanup(shutil.rmtree, work, True)
        if row.picture and row.content:
            row.content(os.path.join(work, row.picture))
        xvfb = harness.xserver_for(harness.BINARY)
        self.addCleanup(xvfb.stop)
        if row.display == "xvfb":
            env = xvfb.start().env()
        else:
            env = xvfb.env()  # the same clean SDL settings, then no server
            env.pop("DISPLAY", None)
            if row.display == "dead":
                env["DISPLAY"] = f":{free_display_number()}"
        if not row.runtime_dir:
            env.pop("XDG_RUNTIME_DIR", None)
        if row.no_fonts:
            fonts = tempfile.mkdtemp(prefix="pelinvort-fonts-")
            self.addCleanup(shutil.rmtree, fonts, True)
            conf = os.path.join(fonts, "fonts.conf")
            with open(conf, "w") as f:
                f.write(
                    '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                    f"<fontconfig><dir>/nonexistent</dir><cachedir>{fonts}/cache</cachedir>"
                    "</fontconfig>\n"
                )
            env["FONTCONFIG_FILE"] = conf
        game = harness.Game(harness.BINARY, work, xvfb, env).start()
        self.addCleanup(game.kill)
        try:
            seen = self.observe(game, row)
        except AssertionError as e:
            RESULTS.append((row.name, row.expected, f"WRONG: {e}"))
            raise
        RESULTS.append((row.name, row.expected, seen))

    def observe(self, game, row):
        """Waits for the game to exit or show its window; judges what it did."""
        deadline = time.monotonic() + DEADLINE
        while True:
            status = game.proc.poll()
            if status is not None:
                game.wait_exit(5)
                return self.judge_exit(game, row, status)
            if time.monotonic() > deadline:
                what = (
                    "still running, no window"
                    if row.display == "xvfb"
                    else ("still running with no display (an invisible window?)")
                )
                self.fail(f"{row.name}: {what} after {DEADLINE:.0f}s; stderr " f"{game.stderr!r}")
            if row.display == "xvfb" and game.menu_shown():
                return self.judge_start(game, row)
            time.sleep(0.1)

    def judge_exit(self, game, row, status):
        err = game.stderr.decode(errors="replace")
        seen = f"exit {status}: {err.strip()!r}"
        self.assertGreaterEqual(status, 0, f"{row.name}: killed by signal {-status}; {err!r}")
        self.assertNotEqual(row.expected, STARTS, f"{row.name}: expected a start, saw {seen}")
        self.assertEqual(status, 1, f"{row.name}: {seen}")
        self.assertTrue(
            err.endswith("\n") and err.count("\n") == 1 and err.strip(),
            f"{row.name}: stderr is not exactly one line: {err!r}",
        )
        if row.picture:
            self.assertIn(row.picture, err, f"{row.name}: the line does not name the file")
        if row.mentions:
            self.assertIn(row.mentions, err.lower(), f"{row.name}: {err!r}")
        self.assertEqual(game.lines, [], f"{row.name}: stdout {game.lines!r}")
        return seen

    def judge_start(self, game, row):
        self.assertNotEqual(
            row.expected, FAILS, f"{row.name}: expected a failure, the window " f"appeared"
        )
        game.terminate()
        status = game.wait_exit(DEADLINE)
        err = game.stderr.decode(errors="replace")
        self.assertEqual(status, 0, f"{row.name}: SIGTERM gave status {status}; {err!r}")
        self.assertEqual(err, "", f"{row.name}: a normal start printed on stderr")
        return "menu shown, then SIGTERM: exit 0"


for _row in rows():
    setattr(
        StartupInputs,
        "test_" + _row.name.replace("-", "_").replace(".", "_"),
        lambda self, row=_row: self.run_row(row),
    )


def print_table():
    if not RESULTS:
        return
    width = max(len(r[0]) for r in RESULTS)
    print(f"\n{'row'.ljust(width)}  {'expected'.ljust(20)}  seen", file=sys.stderr)
    for name, expected, seen in RESULTS:
        print(f"{name.ljust(width)}  {expected.ljust(20)}  {seen}", file=sys.stderr)


if __name__ == "__main__":
    tools = {"Xvfb": "xvfb", "xdotool": "xdotool", "/usr/bin/convert": "imagemagick"}
    harness.main(tools, after=print_table)

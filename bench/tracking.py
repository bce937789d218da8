"""What each layer of the frame's change tracking costs or saves, in instructions a game-stage
frame, idle and played, side by side in one run: the instructions guard's program
(tests/guard/frame_instructions.cpp, counted by callgrind inside runFrame alone) built from
the tree as it stands and from copies of it with one layer taken out each.

    /usr/bin/python3 -m bench.tracking [--markdown FILE] [--jobs N]

The layers, and what the copy without one does instead:
  cells    the board's record of the cells its tiles changed (board/cell_changes.h):
           without it the board's picture looks at every visible cell in every frame;
  stacks   the board's picture's record of what each cell shows (BoardPicture): without
           it every cell the board marked is painted again, a refused move's or a refused
           fall's too, and handed on to the display;
  scene    the screen painter's frame against the one before (ScreenPainter): without it
           the whole window is drawn from the kept picture and handed on in every frame.

Each copy is configured and built on its own (Release, in a temporary folder) and runs the
guard's own measurement (`python3 -m tests.guard.frame_instructions --write`), so the figures
are the guard's, for the same deal and keys. A layer's figure over the tree's is what the
layer saves; its place is shown by that ratio.
"""

import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from bench import fragment

ROOT = Path(__file__).resolve().parent.parent

# (name, what is taken out, [(file, text, in its place)]); each text must be found once.
VARIANTS = [
    ("as built", "nothing", []),
    (
        "without cells",
        "the board's changed cells: every visible cell looked at, each frame",
        [
            (
                "shell/board_picture.cpp",
                "  if (whole_) {\n    for (int row",
                "  if (true) {\n    for (int row",
            )
        ],
    ),
    (
        "without stacks",
        "the per-cell stacks: every marked cell painted and handed on",
        [("shell/board_picture.cpp", "  if (!whole_ && now == painted) return;", "")],
    ),
    (
        "without scene",
        "the scene diff: the whole window drawn and handed on, each frame",
        [("shell/sdl/screen_painter.cpp", "  bool whole = windowLost_", "  bool whole = true")],
    ),
]
SESSIONS = ("idle", "played")


def copy_tree(into):
    """The tracked files of the tree as they stand now (changes included)."""
    listed = subprocess.run(
        ["git", "-C", str(ROOT), "ls-files", "-z"], capture_output=True, check=True
    ).stdout
    for name in filter(None, listed.decode().split("\0")):
        source = ROOT / name
        if source.is_file():
            target = Path(into) / name
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, target)


def change(tree, edits):
    for name, text, instead in edits:
        path = Path(tree) / name
        code = path.read_text()
        if code.count(text) != 1:
            sys.exit(f"tracking: {name} no longer holds {text!r} once: mend VARIANTS")
        path.write_text(code.replace(text, instead))


def measure(tree, jobs):
    """{session: instructions a frame} of the guard's program built from `tree`."""
    build = Path(tree) / "build"
    quiet = {"capture_output": True, "text": True}
    configure = subprocess.run(
        ["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=ON"],
        **quiet,
    )
    if configure.returncode != 0:
        sys.exit(f"tracking: cmake failed in {tree}:\n{configure.stderr[-2000:]}")
    made = subprocess.run(
        ["cmake", "--build", build, "-j", str(jobs), "--target", "pelinvort_frame_instructions"],
        **quiet,
    )
    if made.returncode != 0:
        sys.exit(
            f"tracking: the build failed in {tree}:\n{made.stdout[-1000:]}{made.stderr[-2000:]}"
        )
    program = build / "tests" / "guard" / "pelinvort_frame_instructions"
    record = Path(tree) / "figures.json"
    run = subprocess.run(
        [
            sys.executable,
            "-m",
            "tests.guard.frame_instructions",
            "--write",
            program,
            ROOT / "assets",
            record,
        ],
        cwd=tree,
        env={**os.environ, "PYTHONPATH": str(tree), "PYTHONDONTWRITEBYTECODE": "1"},
        **quiet,
    )
    if run.returncode != 0:
        sys.exit(f"tracking: the guard's measurement failed:\n{run.stdout}{run.stderr}")
    figures = json.loads(record.read_text())
    return {session: figures[session] for session in SESSIONS}


def table(rows):
    base = rows[0][2]
    lines = [
        "| program | taken out | Ir/frame idle | Ir/frame played | idle ÷ as built "
        "| played ÷ as built |",
        "|---|---|---|---|---|---|",
    ]
    for name, what, figures in rows:
        ratios = [figures[s] / base[s] for s in SESSIONS]
        lines.append(
            f"| {name} | {what} | {figures['idle']:,.0f} | {figures['played']:,.0f} "
            f"| {ratios[0]:.2f} | {ratios[1]:.2f} |"
        )
    return lines


def main():
    parser = argparse.ArgumentParser(
        prog="python3 -m bench.tracking",
        description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--markdown", help="also write the table as a fragment to this file")
    parser.add_argument("--jobs", type=int, default=8, help="build jobs (default 8)")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("tracking: valgrind is not installed")
    rows = []
    for name, what, edits in VARIANTS:
        with tempfile.TemporaryDirectory(prefix="pelinvort-tracking-") as tree:
            copy_tree(tree)
            change(tree, edits)
            figures = measure(tree, args.jobs)
        print(f"{name}: " + ", ".join(f"{s} {figures[s]:,.1f}" for s in SESSIONS), flush=True)
        rows.append((name, what, figures))
    lines = table(rows)
    print("\n".join(lines))
    if args.markdown:
        command = shlex.join(["/usr/bin/python3", "-m", "bench.tracking", *sys.argv[1:]])
        fragment.write(
            args.markdown, "What each layer of change tracking costs or saves", command, lines
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())

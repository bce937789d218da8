#!/usr/bin/env python3
"""What the suite leaves on the machine: the names in the temporary folder and in the home (at
the top, and one level down in ~/.config, ~/.local/share and ~/.cache), listed before a run
and compared after it. Anything new that is not one of the caches the suite keeps (KEPT) is
a fault, named.

usage: /usr/bin/python3 -m tests.suite.leftovers list > BEFORE
       /usr/bin/python3 -m tests.suite.leftovers compare BEFORE   (status 1: naming what is new)
"""

import os
import sys
import tempfile

# The caches the suite keeps, relative to the home: the web's and Windows' libraries, built
# from Debian's sources and keyed by content (scripts/lib/web-deps.sh, windows-deps.sh).
KEPT = (".cache/pelinvort",)
# The system's own folder in the temporary folder that the first X server makes (every X
# server's socket goes there; a desktop has it from its start): not the suite's to remove.
SYSTEM = (".X11-unix",)
# The home's folders listed one level down.
DEEPER = (".config", ".local/share", ".cache")


def listing(home=None, tmp=None):
    """The sorted names: `TMP/name` for the temporary folder's, `~/name` for the home's."""
    home = home or os.path.expanduser("~")
    tmp = tmp or tempfile.gettempdir()
    names = {f"{tmp}/{name}" for name in _names(tmp)}
    names |= {f"~/{name}" for name in _names(home)}
    for deeper in DEEPER:
        names |= {f"~/{deeper}/{name}" for name in _names(os.path.join(home, deeper))}
    return sorted(names)


def _names(folder):
    try:
        return os.listdir(folder)
    except OSError:
        return []


def kept(name):
    """True for a kept cache, or a folder on the way to one (~/.cache for ~/.cache/pelinvort)."""
    for cache in KEPT:
        path = f"~/{cache}"
        if name == path or path.startswith(name + "/") or name.startswith(path + "/"):
            return True
    return False


def new_names(before, after, tmp=None):
    """What `after` holds that `before` did not, but the kept caches and the system's own."""
    tmp = tmp or tempfile.gettempdir()
    system = {f"{tmp}/{name}" for name in SYSTEM}
    return [
        name for name in after if name not in set(before) and not kept(name) and name not in system
    ]


def main(argv):
    if argv[:1] == ["list"] and len(argv) == 1:
        print("\n".join(listing()))
        return 0
    if argv[:1] == ["compare"] and len(argv) == 2:
        with open(argv[1], encoding="utf-8") as f:
            before = f.read().splitlines()
        found = new_names(before, listing())
        for name in found:
            print(f"leftovers: the suite left {name}", file=sys.stderr)
        if found:
            print(
                f"leftovers: {len(found)} new in the temporary folder or the home; the caches "
                f"the suite keeps are {', '.join('~/' + c for c in KEPT)}",
                file=sys.stderr,
            )
            return 1
        print("leftovers: nothing new in the temporary folder or the home but the kept caches")
        return 0
    print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""The fragments' command, for a bench that prints Markdown (the C++ benches): runs it, shows
its output, writes it to FILE as a fragment of docs/figures/ (measure.fragment, which the
Python benches call themselves) and exits with its status; --sync puts every fragment where
the docs show it.

    /usr/bin/python3 -m bench.fragment FILE --title TITLE -- COMMAND [ARG...]
    /usr/bin/python3 -m bench.fragment --sync
"""

import argparse
import shlex
import subprocess
import sys

from measure.fragment import sync, write


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("file")
    parser.add_argument("--title", required=True)
    given = sys.argv[1:]
    if given == ["--sync"]:
        for page in sync():
            print(f"figures shown in {page}")
        return
    if "--" not in given or given.index("--") == len(given) - 1:
        parser.error("no command given after --")
    split = given.index("--")
    args = parser.parse_args(given[:split])
    command = given[split + 1 :]
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, text=True)
    except OSError as error:
        sys.exit(f"fragment: cannot run {command[0]}: {error.strerror}")
    sys.stdout.write(done.stdout)
    shown = shlex.join(
        ["/usr/bin/python3", "-m", "bench.fragment", args.file, "--title", args.title, "--"]
        + command
    )
    write(args.file, args.title, shown, done.stdout.splitlines())
    sys.exit(done.returncode)


if __name__ == "__main__":
    main()

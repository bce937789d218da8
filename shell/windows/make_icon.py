"""The program's icon for Explorer and the taskbar, from the picture the Linux desktop
entry shows, at the sizes Windows asks for: the same bytes from the same picture.

    /usr/bin/python3 shell/windows/make_icon.py assets/pelinvort.png OUT.ico
"""

import sys

from PIL import Image

SIZES = [(16, 16), (20, 20), (24, 24), (32, 32), (40, 40), (48, 48), (64, 64), (128, 128)]


def main(source, target):
    with Image.open(source) as picture:
        picture.convert("RGBA").save(target, format="ICO", sizes=SIZES)


if __name__ == "__main__":
    main(*sys.argv[1:])

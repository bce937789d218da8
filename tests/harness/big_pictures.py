"""Large picture files, made cheaply: for the start-up table's rows at and past the game's
size limit, and for the measurement of the memory a picture costs.

Each maker returns a function of a path that writes the file there. A PNG is written row by
row, deflated as it goes, so that a picture of hundreds of millions of pixels takes a second
and little memory; JPEG and GIF go through Pillow, which holds the picture once while it
writes it.
"""

import struct
import zlib

from PIL import Image

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# PNG colour types, with the bytes a pixel of each takes at 8 bits a channel.
GREY, RGB, PALETTE, RGBA = 0, 2, 3, 6
PNG_PIXEL = {GREY: b"\x80", RGB: b"\xc0\x40\x20", PALETTE: b"\x01", RGBA: b"\xc0\x40\x20\x80"}


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type=RGBA):
    """A PNG of one colour (half transparent for RGBA; a two-colour palette for PALETTE)."""

    def make(path):
        row = b"\x00" + PNG_PIXEL[colour_type] * width  # filter byte 0, then the pixels
        deflate = zlib.compressobj(1)
        pixels = b"".join(deflate.compress(row) for _ in range(height)) + deflate.flush()
        header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
        palette = _chunk(b"PLTE", b"\x20\x20\x20\xc0\x40\x20") if colour_type == PALETTE else b""
        chunks = [_chunk(b"IHDR", header), palette, _chunk(b"IDAT", pixels), _chunk(b"IEND", b"")]
        with open(path, "wb") as f:
            f.write(PNG_SIGNATURE + b"".join(chunks))

    return make


def pillow(mode, width, height, format_name, colour, **options):
    """A picture of one colour saved by Pillow, e.g. pillow("RGB", 8192, 8192, "JPEG",
    (200, 40, 20), progressive=True)."""

    def make(path):
        Image.new(mode, (width, height), colour).save(path, format_name, **options)

    return make

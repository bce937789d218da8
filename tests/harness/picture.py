"""Pictures as the tests see them: RGB, through Pillow.

A Picture wraps a Pillow image in RGB mode (`.image`) and adds what the tests ask of a
screenshot: crops by cell, counts of pixels that pass a test, means and differences;
`read_words` reads the words a picture shows (tesseract).
"""

from PIL import Image, ImageChops, ImageStat

WINDOW_W, WINDOW_H = 480, 360
CELL = 30
COLUMNS, ROWS = 16, 12


def _on_black(image):
    """RGB, with any transparency flattened onto black as the game draws it."""
    if image.mode in ("RGBA", "LA", "P", "PA"):
        image = image.convert("RGBA")
        black = Image.new("RGBA", image.size, (0, 0, 0, 255))
        return Image.alpha_composite(black, image).convert("RGB")
    return image.convert("RGB")


class Picture:
    """An RGB picture; (x, y) from the top left."""

    def __init__(self, image):
        self.image = image if image.mode == "RGB" else _on_black(image)

    @classmethod
    def open(cls, path):
        """Any picture Pillow reads, flattened onto black."""
        with Image.open(path) as image:
            image.load()
            return cls(_on_black(image))

    @classmethod
    def reference(cls, path, size, over=None):
        """The picture at `path` scaled to `size`, drawn over the picture `over` (scaled
        too) if given, flattened onto black: what the game shows in a cell."""

        def scaled(p):
            with Image.open(p) as image:
                return image.convert("RGBA").resize(size, Image.Resampling.LANCZOS)

        top = scaled(path)
        if over is not None:
            top = Image.alpha_composite(scaled(over), top)
        return cls(_on_black(top))

    @classmethod
    def blank(cls, width, height):
        return cls(Image.new("RGB", (width, height)))

    @property
    def width(self):
        return self.image.width

    @property
    def height(self):
        return self.image.height

    def pixel(self, x, y):
        return self.image.getpixel((x, y))

    def crop(self, x, y, w, h):
        return Picture(self.image.crop((x, y, x + w, y + h)))

    def cell(self, column, row):
        return self.crop(column * CELL, row * CELL, CELL, CELL)

    def pixels(self):
        return iter(self.image.getdata())

    def count(self, predicate):
        return sum(1 for p in self.image.getdata() if predicate(p))

    def mean(self):
        """Mean of all channel values, 0..255."""
        means = ImageStat.Stat(self.image).mean
        return sum(means) / len(means)

    def mean_abs_diff(self, other):
        """Mean absolute difference of the channel values, 0..255."""
        if self.image.size != other.image.size:
            raise ValueError("sizes differ")
        means = ImageStat.Stat(ImageChops.difference(self.image, other.image)).mean
        return sum(means) / len(means)

    def differs_at(self, other):
        """The box (left, top, right, bottom) holding every pixel that differs, or None."""
        if self.image.size != other.image.size:
            return (0, 0) + self.image.size
        return ImageChops.difference(self.image, other.image).getbbox()

    def share_differing(self, other, threshold, leave_out=None):
        """The share of pixels where a channel differs from `other`'s by more than
        `threshold`, the box `leave_out` (left, top, right, bottom) not counted; 1.0 when
        the sizes differ."""
        if self.image.size != other.image.size:
            return 1.0
        channels = ImageChops.difference(self.image, other.image).split()
        largest = ImageChops.lighter(ImageChops.lighter(channels[0], channels[1]), channels[2])
        differing = largest.point(lambda v: 255 if v > threshold else 0)
        total = self.width * self.height
        if leave_out:
            differing.paste(0, leave_out)
            left, top, right, bottom = leave_out
            total -= (right - left) * (bottom - top)
        return differing.histogram()[255] / total

    def save(self, path):
        """Writes a PNG (or what the name's extension says)."""
        self.image.save(path)


def is_white(p):
    return p == (255, 255, 255)


def is_dark(p, limit=24):
    return max(p) <= limit


def is_red(p):
    return p[0] >= 200 and p[1] <= 60 and p[2] <= 60


def board_gone(shot):
    """While the board is drawn its top rows hold tiles: emptying all three would take
    digging 48 cells. The end screens' texts start lower, at y = 100."""
    return shot.crop(0, 0, WINDOW_W, 85).mean() == 0


def shows_win(shot):
    """ "You win!" in white, alone: the board is no longer drawn."""
    return shot.crop(140, 90, 300, 90).count(is_white) > 300 and board_gone(shot)


def shows_game_over(shot):
    """The two red lines, alone: the board is no longer drawn."""
    return shot.count(is_red) > 500 and board_gone(shot)


def read_words(picture, enlarge=4):
    """The words a picture shows, read by tesseract (Debian's tesseract-ocr) off a grey,
    enlarged copy: small screen text is read far better so. One string, words split by
    single spaces."""
    import subprocess
    import tempfile

    grey = picture.image.convert("L")
    grey = grey.resize((grey.width * enlarge, grey.height * enlarge), Image.Resampling.LANCZOS)
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        grey.save(f.name)
        done = subprocess.run(
            ["tesseract", f.name, "-", "--psm", "6"], capture_output=True, text=True, timeout=60
        )
    if done.returncode != 0:
        raise RuntimeError(f"tesseract failed: {done.stderr.strip()}")
    return " ".join(done.stdout.split())

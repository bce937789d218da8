"""The frame benchmark's programs and sessions, and the targets the game is held to beside
them, as data: the benchmark prints them with its figures, the instruction guard checks
them."""

from dataclasses import dataclass

PROGRAMS = ["game", "floor", "limit"]
SESSIONS = ["idle", "played"]
MIN_FPS = 99.5


@dataclass(frozen=True)
class Target:
    """The game's `column` at most `most` times the `other` program's, in `sessions`."""

    column: str
    other: str
    most: float
    sessions: tuple = tuple(SESSIONS)

    def text(self):
        what = {
            "Ir/frame": "instructions",
            "cpu s/1000f": "cpu per 1000 frames",
            "srv s/1000f": "server cpu per 1000 frames",
            "sum s/1000f": "game + server per 1000 frames",
            "peak MiB": "peak memory",
        }[self.column]
        return f"{what} <= {self.most:g} x {self.other}"


TARGETS = [
    Target("Ir/frame", "floor", 0.2, ("played",)),
    Target("Ir/frame", "limit", 2.0, ("played",)),
    Target("Ir/frame", "limit", 1.3, ("idle",)),
    Target("cpu s/1000f", "floor", 0.4),
    Target("cpu s/1000f", "limit", 0.9),
    # What the presents cost the display server, and the whole cost of a frame.
    Target("srv s/1000f", "limit", 0.1, ("idle",)),
    Target("srv s/1000f", "limit", 0.3, ("played",)),
    Target("sum s/1000f", "limit", 0.4, ("idle",)),
    Target("sum s/1000f", "limit", 0.5, ("played",)),
    Target("peak MiB", "floor", 1.1),
]

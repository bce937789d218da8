"""The keys of a session, and what the lines say about the end of a game stage (see the
benchmark's description, "The end of a game stage")."""

from tests import harness

from .figures import percentile

# Frames a second the programs are capped at: turns the key interval into frames.
FPS = 100
# Spaces in a row that give no more than this many lines each: a won game.
WIN_LINES = 2
WIN_SPACES = 2


def played_key(index):
    """The index-th move key (from 0) of the played session: rows walked to
    and fro, one row down after each, back up after the last row."""
    run = 14  # from column 1 to 15 and back
    row, step = divmod(index, run + 1)
    if step < run:
        return "d" if row % 2 == 0 else "a"
    return "s" if (row // 10) % 2 == 0 else "w"  # rows 1 to 11 and back


class Driver:
    """Presses the session's keys into one program (a harness Game) and watches its
    lines for the end of a game stage."""

    def __init__(self, game, session, args, keys_by_frame):
        self.game = game
        self.played = session == "played"
        self.args = args
        self.keys_by_frame = keys_by_frame
        self.frames_per_key = max(1, round(args.key_interval * FPS))
        self.sent = 0
        self.presses = []
        self.seen = 0  # lines looked at for a move
        self.spaces = 0  # Spaces after pauses, since the lines last came back
        self.space_at = None  # (time, lines) of the last Space after a pause
        self.won = False

    def key(self, name):
        # Not waited for, so that the reader of the lines is not held up.
        self.presses.append(self.game.key_to_window(name))
        self.presses = [p for p in self.presses if p.poll() is None]

    def moves(self, now, since, stamps):
        """Sends the move keys that are due: by time from `since`, or by frames."""
        if not self.played:
            return
        while self.args.moves is None or self.sent < self.args.moves:
            if self.keys_by_frame:
                due = len(stamps) >= (self.sent + 1) * self.frames_per_key
            else:
                due = now >= since + (self.sent + 1) * self.args.key_interval
            if not due:
                return
            self.key(played_key(self.sent))
            self.sent += 1

    def watch(self, now, stamps, counts):
        """Space after each move and after a pause; True once the game is won."""
        # Only a move can end a game stage.
        if not self.sent or self.won:
            return self.won
        lines = len(stamps)
        moved = any(counts[i] > counts[i - 1] for i in range(max(1, self.seen), lines))
        self.seen = lines
        if moved:
            # Resumes at once a game the move has lost; harmless otherwise.
            self.key("space")
        if self.space_at is not None and lines - self.space_at[1] > WIN_LINES:
            self.space_at = None  # the lines came back
            self.spaces = 0
        recent = sorted(b - a for a, b in zip(stamps[-21:-1], stamps[-20:]))
        pause = max(0.05, 4 * (percentile(recent, 0.5) if recent else 0.01))
        last = max(stamps[-1], self.space_at[0] if self.space_at else 0)
        if now - last > pause:
            if self.space_at is not None and lines - self.space_at[1] <= WIN_LINES:
                # Spaces that give a line each: a win, or a slow machine.
                if self.spaces >= WIN_SPACES and self.shows_win():
                    self.won = True
                    return True
            self.key("space")
            self.spaces += 1
            self.space_at = (now, lines)
        return False

    def shows_win(self):
        try:
            return harness.shows_win(self.game.screenshot())
        except harness.HarnessError:
            return False

    def finish(self):
        for p in self.presses:
            p.wait()

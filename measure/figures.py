"""What a process has used, from /proc: CPU time, Mesa's share of it, peak memory; and
the statistics the report takes from the lines' stamps."""

import os
import statistics
from pathlib import Path


def cpu_seconds(pid):
    # Fields after the parenthesised name: utime and stime are the 12th and
    # 13th, summed over all threads, ended ones included.
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_sample(pid):
    """CPU time so far: in clock ticks for the whole process, and in
    nanoseconds per live thread (schedstat), so that a few seconds' worth
    is not only a few dozen ticks."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            threads[task.name] = int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            threads = None
            break
    return cpu_seconds(pid), threads


def cpu_between(first, second):
    """Seconds of CPU between two samples: the fine count when the same
    threads lived at both (an ended thread's time would be lost), else ticks."""
    (ticks_a, threads_a), (ticks_b, threads_b) = first, second
    if threads_a is not None and threads_b is not None and threads_a.keys() == threads_b.keys():
        return sum(threads_b[t] - threads_a[t] for t in threads_a) / 1e9
    return ticks_b - ticks_a


def llvmpipe_seconds(pid):
    """CPU time of Mesa's llvmpipe threads: GL drawn on the CPU."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            with open(task / "stat") as stat:
                text = stat.read()
        except OSError:
            continue  # the thread ended
        name = text[text.index("(") + 1 : text.rindex(")")]
        if name.startswith("llvmpipe"):
            fields = text.rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class Sample:
    """The CPU of the program and of its display server, and the program's llvmpipe
    share, at one moment."""

    def __init__(self, program_pid, server_pid):
        self.program = cpu_sample(program_pid)
        self.server = cpu_sample(server_pid)
        self.gl = llvmpipe_seconds(program_pid)

    def since(self, earlier):
        """(program, server, llvmpipe) CPU seconds from `earlier` to this sample."""
        return (
            cpu_between(earlier.program, self.program),
            cpu_between(earlier.server, self.server),
            self.gl - earlier.gl,
        )


def percentile(sorted_values, fraction):
    if not sorted_values:
        return float("nan")
    index = min(len(sorted_values) - 1, max(0, round(fraction * (len(sorted_values) - 1))))
    return sorted_values[index]


def game_overs(stamps, counts):
    """Lines that come after a game over: after a line that shows a move (only
    a move loses a game), a gap half as long again as the usual, since the
    game-over stage printed nothing until the next Space."""
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    usual = statistics.median(gaps) if gaps else 0.01
    return [
        i
        for i in range(2, len(stamps))
        if counts[i - 1] > counts[i - 2] and stamps[i] - stamps[i - 1] > 1.5 * usual
    ]


def game_over_frames(stamps, firsts):
    """Frames run in the game-over stage, which print no line: told from the
    length of each gap across a game over (`firsts`: the line after each),
    in the usual gap of the run."""
    left_out = set(firsts)
    usual = statistics.median(
        [stamps[i] - stamps[i - 1] for i in range(1, len(stamps)) if i not in left_out] or [0.01]
    )
    return sum(
        max(0, round((stamps[i] - stamps[i - 1]) / usual) - 1)
        for i in left_out
        if 0 < i < len(stamps)
    )

"""The tables the benchmark prints, its figures beside its targets (measure.targets)."""

from measure.targets import MIN_FPS, PROGRAMS, TARGETS

COLUMNS = [
    "fps",
    "p50 ms",
    "p99 ms",
    "max ms",
    "min ms",
    "cpu s/1000f",
    "srv s/1000f",
    "sum s/1000f",
    "llvmpipe %",
    "peak MiB",
    "start s",
]
# The end tables: the timed figures but the renderer check and start-up, and the instructions.
SUMMARY = [c for c in COLUMNS if c not in ("llvmpipe %", "start s")] + ["Ir/frame"]


def row(label, figures, columns=COLUMNS, width=12, whole=()):
    """One line of figures; columns in `whole` as whole numbers."""
    cells = "".join(
        (
            f"{'-':>{width}}"
            if c not in figures
            else f"{figures[c]:>{width},.0f}"
            if c in whole
            else f"{figures[c]:>{width}.3f}"
        )
        for c in columns
    )
    return f"{label:<16}{cells}"


def header(columns=COLUMNS, width=12):
    return f"{'':<16}" + "".join(f"{c:>{width}}" for c in columns)


def ratio(a, b):
    return a / b if b else float("nan")


def cell_text(column, value, whole=()):
    return f"{value:,.0f}" if column in whole else f"{value:.3f}"


def missed_why(target, game, other):
    """Why the game missed `target` against `other`, from their runs side by side: the
    machine's noise where a run met it, else not (a floor the game cannot pass, or a fault,
    which the runs alone cannot tell apart)."""
    runs = [
        ratio(g, o)
        for g, o in zip(
            game.get("_runs", {}).get(target.column, []),
            other.get("_runs", {}).get(target.column, []),
        )
        if o
    ]
    if not runs:
        return "one figure only (instructions, or no runs kept): not the machine's noise"
    if min(runs) <= target.most:
        return (
            f"the machine's noise: the runs range from {min(runs):.3f} to {max(runs):.3f}, "
            f"some within {target.most:g}"
        )
    return (
        f"not the machine's noise: every run missed it, the least {min(runs):.3f} (a floor "
        "the game cannot pass, or a fault)"
    )


def summary(cells, timed_medians, instructions):
    """Prints the end tables; returns (their Markdown lines, whether a target failed)."""
    markdown, failed = [], False
    for cell in cells:
        session, pictures = cell
        figures = {name: {} for name in PROGRAMS}
        for name in PROGRAMS:
            figures[name].update(timed_medians.get(cell, {}).get(name, {}))
            if name in instructions.get(cell, {}):
                figures[name]["Ir/frame"] = instructions[cell][name]
        # Only the columns measured in this run.
        columns = [c for c in SUMMARY if any(c in figures[n] for n in PROGRAMS)]
        print(f"\n== {session} session, {pictures} pictures ==")
        print(header(SUMMARY, 15))
        markdown += [
            f"{session} session, {pictures} pictures:",
            "",
            "| | " + " | ".join(columns) + " |",
            "|---" * (len(columns) + 1) + "|",
        ]

        def md_row(label, shown, whole=()):
            cells = [cell_text(c, shown[c], whole) if c in shown else "-" for c in columns]
            return f"| {label} | " + " | ".join(cells) + " |"

        for name in PROGRAMS:
            print(row(name, figures[name], SUMMARY, 15, whole=("Ir/frame",)))
            markdown.append(md_row(name, figures[name], whole=("Ir/frame",)))
        game = figures["game"]
        for other in ("floor", "limit"):
            # The least gap is the reader's jitter: no ratio.
            shown = {
                c: ratio(game[c], figures[other][c])
                for c in SUMMARY
                if c in game and c in figures[other] and c != "min ms"
            }
            print(row(f"game / {other}", shown, SUMMARY, 15))
            markdown.append(md_row(f"game ÷ {other}", shown))
        markdown.append("")
        for target in TARGETS:
            if session not in target.sessions:
                continue
            if target.column in game and target.column in figures[target.other]:
                value = ratio(game[target.column], figures[target.other][target.column])
                verdict = "PASS" if value <= target.most else "FAIL"
                failed |= verdict == "FAIL"
                if verdict == "FAIL":
                    verdict += f"; why: {missed_why(target, game, figures[target.other])}"
                print(f"  {target.text():<44} {value:>8.3f}  {verdict}")
                markdown.append(f"- {target.text()}: {value:.3f}, {verdict}")
            else:
                print(f"  {target.text():<44} {'-':>8}  not measured")
        if "fps" in game:
            verdict = "PASS" if game["fps"] >= MIN_FPS else "FAIL"
            failed |= verdict == "FAIL"
            # A busy machine holds every program back: the others tell.
            others = ", ".join(
                f"{name} {figures[name]['fps']:.2f}"
                for name in ("floor", "limit")
                if "fps" in figures[name]
            )
            print(
                f"  {f'frames a second >= {MIN_FPS:g}':<44} {game['fps']:>8.2f}  {verdict} "
                f"({others})"
            )
            markdown.append(
                f"- frames a second >= {MIN_FPS:g}: {game['fps']:.2f}, {verdict} ({others})"
            )
            # Stamped as read from a pipe: a gap under 10 ms is the reader's jitter.
            print(
                f"  {'least gap between lines (ms)':<44} {game['min ms']:>8.2f}  "
                "(jitter included)"
            )
        else:
            print(f"  {f'frames a second >= {MIN_FPS:g}':<44} {'-':>8}  not measured")
        markdown.append("")
    return markdown, failed

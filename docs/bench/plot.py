#!/usr/bin/python3
"""Draws the benchmark page's plots from the JSON lines the benches append
(each bench's --json FILE) as PNG files.

    docs/bench/plot.py [--out DIR] [--last N] FILE...

throughput.png  bench_stream_throughput: each kind's rate over raw loopback TCP
pull.png        pull_throughput: each kind's pull rate over the C++ callback
                rate, one column per language (the runs' "language" field)
latency.png     every distribution figure whose name holds "latency" or
                "round_trip" (percentiles, or a histogram of "edges" and
                "counts"), by percentile; and bench_channel_round_trip's
                blocks against raw
titling.png     titling-age.sh: the excess over 20 ms + round trip + line
                time by percentile, against its goal, one row per titling
                program

Every plot shows each run it finds (the last N of each bench with --last)
and states the machines and the dates of those runs. Without FILE it reads
the .jsonl files beside it; without --out it writes there.
"""
import argparse
import glob
import json
import math
import os
import re
import sys
from collections import OrderedDict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import EngFormatter, FormatStrFormatter, LogLocator  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = ["SE", "ST", "TT", "CSC", "EV", "VT"]
LATENCY_NAME = re.compile(r"latency|round_trip")
# What the figures of the benches here are, for the panels' titles; another is titled by its name.
FIGURE_TITLES = {
    ("titling_age", "round_trip_ms"): "-GetTimestamp round trip through KovaneClient, alone after titling",
    ("titling_age", "cycle_round_trip_ms"): "-GetTimestamp round trip of each titling cycle",
}
COLOURS = plt.rcParams["axes.prop_cycle"].by_key()["color"]


def load(paths):
    records = []
    for path in paths:
        with open(path) as lines:
            for number, line in enumerate(lines, 1):
                if line.strip():
                    try:
                        records.append(json.loads(line))
                    except ValueError as error:
                        sys.exit(f"{path}:{number}: not a JSON line: {error}")
    return records


def last_runs(records, count):
    if not count:
        return records
    by_bench = OrderedDict()
    for record in records:
        by_bench.setdefault(record["bench"], []).append(record)
    kept = {id(r) for runs in by_bench.values() for r in runs[-count:]}
    return [r for r in records if id(r) in kept]


def machine_text(machine):
    memory = machine.get("memory_kib") or 0
    words = [machine.get("cpu") or "unknown processor", f"{machine.get('cores')} cores",
             f"{memory / 1024 / 1024:.0f} GiB", machine.get("kernel", "")]
    if machine.get("virtual_machine"):
        words.append("a virtual machine")
    return ", ".join(w for w in words if w)


def sign(figure, records):
    """The machines and dates of the runs at the foot of the figure."""
    machines = OrderedDict()
    for record in records:
        machines.setdefault(json.dumps(record.get("machine", {}), sort_keys=True), record.get("machine", {}))
    dates = sorted(r["date"] for r in records)
    first, last = dates[0].replace("T", " ")[:16], dates[-1].replace("T", " ")[:16]
    when = first if first == last else (f"{first} to {last[11:]}" if first[:10] == last[:10] else f"{first} to {last}")
    text = "; ".join(machine_text(m) for m in machines.values())
    figure.text(0.01, 0.005, f"{text}. Runs of {when} UTC.", fontsize=8, ha="left", va="bottom", wrap=True)


def run_label(record, details=""):
    return f"run {record['run']} ({record['date'][11:16]}){', ' + details if details else ''}"


def spread_marks(axis, x, figure, colour, label=None):
    """The median with a bar from the smallest trial to the largest, and each trial as a dot."""
    median = figure.get("median")
    if median is None:
        return
    low, high = figure.get("min", median), figure.get("max", median)
    axis.errorbar([x], [median], yerr=[[median - low], [high - median]], fmt="o", color=colour, capsize=3,
                  markersize=6, label=label)
    trials = [t for t in figure.get("trials", []) if t is not None]
    axis.plot([x] * len(trials), trials, ".", color=colour, alpha=0.35, markersize=4)


def kinds_of(records):
    present = {k for r in records for k in r["figures"].get("kinds", {})}
    return [k for k in KINDS if k in present] + sorted(present - set(KINDS))


def goal_marks(axis, kinds, records, name, spread):
    """Each kind's goal as a short red line across its runs."""
    labelled = False
    for i, kind in enumerate(kinds):
        goals = {r["figures"]["kinds"].get(kind, {}).get(name, {}).get("goal_at_least") for r in records}
        goals.discard(None)
        for goal in goals:
            axis.hlines(goal, i - spread, i + spread, colors="red", linewidth=2,
                        label=None if labelled else "goal (median at least)")
            labelled = True


def offsets(count):
    width = 0.6
    step = width / max(count, 1)
    return [-width / 2 + step * (j + 0.5) for j in range(count)], width / 2


def throughput(records, out):
    runs = [r for r in records if r["bench"] == "stream_throughput"]
    if not runs:
        return None
    kinds = kinds_of(runs)
    shifts, half = offsets(len(runs))
    figure, (ratio, rates) = plt.subplots(2, 1, figsize=(10, 8), sharex=True)
    for j, record in enumerate(runs):
        options = record["options"]
        details = f"{options['megabytes_per_trial']} MiB x {options['trials']} trials" + (
            ", pinned" if options.get("pinned") else "")
        colour = COLOURS[j % len(COLOURS)]
        for i, kind in enumerate(kinds):
            figures = record["figures"]["kinds"].get(kind)
            if not figures:
                continue
            x = i + shifts[j]
            spread_marks(ratio, x, figures["ratio"], colour, run_label(record, details) if i == 0 else None)
            rates.plot([x], [figures["stream_mb_per_s"]["median"]], "o", color=colour)
            rates.plot([x], [figures["raw_mb_per_s"]["median"]], "o", color=colour, markerfacecolor="none")
    goal_marks(ratio, kinds, runs, "ratio", half)
    ratio.set_ylabel("stream rate / raw loopback rate")
    ratio.set_title("Records delivered to a callback, against raw loopback TCP in the same trial\n"
                    "(median of the trials, bar from the lowest to the highest, dots: each trial)")
    ratio.set_ylim(bottom=0)
    ratio.legend(fontsize=8, loc="lower right")
    ratio.grid(axis="y", alpha=0.3)
    rates.plot([], [], "o", color="grey", label="stream (median)")
    rates.plot([], [], "o", color="grey", markerfacecolor="none", label="raw loopback (median)")
    rates.set_ylabel("MB/s")
    rates.set_ylim(bottom=0)
    rates.legend(fontsize=8, loc="lower right")
    rates.grid(axis="y", alpha=0.3)
    rates.set_xticks(range(len(kinds)))
    rates.set_xticklabels([f"{k}\n{_record_bytes(runs, k)} B" for k in kinds])
    rates.set_xlim(-0.5, len(kinds) - 0.5)
    return save(figure, runs, out, "throughput.png")


def _record_bytes(runs, kind):
    for record in runs:
        size = record["figures"]["kinds"].get(kind, {}).get("record_bytes")
        if size:
            return size
    return "?"


def pull(records, out):
    runs = [r for r in records if r["bench"] == "pull_throughput"]
    if not runs:
        return None
    languages = list(OrderedDict.fromkeys(r.get("language", "unnamed") for r in runs))
    figure, axes = plt.subplots(2, len(languages), figsize=(10 * len(languages), 8), sharex="col", squeeze=False)
    for column, language in enumerate(languages):
        mine = [r for r in runs if r.get("language", "unnamed") == language]
        kinds = kinds_of(mine)
        shifts, half = offsets(len(mine))
        ratio, rates = axes[0][column], axes[1][column]
        for j, record in enumerate(mine):
            options = record["options"]
            details = f"{options.get('trials')} trials of {options.get('seconds')} s"
            colour = COLOURS[j % len(COLOURS)]
            for i, kind in enumerate(kinds):
                figures = record["figures"]["kinds"].get(kind)
                if not figures:
                    continue
                x = i + shifts[j]
                spread_marks(ratio, x, figures["ratio"], colour, run_label(record, details) if i == 0 else None)
                rates.plot([x], [figures["pull_records_per_s"]["median"]], "o", color=colour)
                rates.plot([x], [figures["callback_records_per_s"]["median"]], "o", color=colour,
                           markerfacecolor="none")
        goal_marks(ratio, kinds, mine, "ratio", half)
        ratio.set_title(f"{language}: records pulled into arrays, against the C++ callback rate in the same trial\n"
                        "(median of the trials, bar from the lowest to the highest, dots: each trial)")
        ratio.set_ylabel("pull rate / C++ callback rate")
        ratio.set_ylim(bottom=0)
        ratio.legend(fontsize=8, loc="upper left")
        ratio.grid(axis="y", alpha=0.3)
        rates.plot([], [], "o", color="grey", label=f"{language} pull (median)")
        rates.plot([], [], "o", color="grey", markerfacecolor="none", label="C++ callback (median)")
        rates.set_yscale("log")
        rates.yaxis.set_major_locator(LogLocator(subs=(1, 2, 5)))
        rates.yaxis.set_major_formatter(EngFormatter())
        rates.yaxis.set_minor_formatter(FormatStrFormatter(""))
        rates.set_ylabel("records/s")
        rates.legend(fontsize=8, loc="lower left")
        rates.grid(axis="y", alpha=0.3, which="both")
        rates.set_xticks(range(len(kinds)))
        rates.set_xticklabels(kinds)
        rates.set_xlim(-0.5, len(kinds) - 0.5)
    return save(figure, runs, out, "pull.png")


def quantiles_of(figure):
    """(quantile, value) pairs of a distribution given by quantiles or by a histogram."""
    if "quantiles" in figure:
        return [(q, v) for q, v in figure["quantiles"] if v is not None]
    histogram = figure["histogram"]
    edges, counts = histogram["edges"], histogram["counts"]
    total = sum(counts)
    points, seen = [(0.0, edges[0])], 0
    for upper, count in zip(edges[1:], counts):
        seen += count
        if count:
            points.append((seen / total, upper))
    return points


def is_distribution(value):
    return isinstance(value, dict) and ("quantiles" in value or "histogram" in value)


# The percentile axis: each nine one step further (50, 90, 99, 99.9), the
# maximum half a step past the last.
MAX_AT = 3.5


def nines(q):
    return MAX_AT if q >= 1 else min(-math.log10(1 - q), 3.0)


def percentile_axis(axis):
    ticks = [0, 0.5, 0.9, 0.99, 0.999, 1]
    axis.set_xticks([nines(q) for q in ticks])
    axis.set_xticklabels(["min", "50", "90", "99", "99.9", "max"])
    axis.set_xlabel("percentile")
    axis.grid(alpha=0.3)


def distribution_line(axis, figure, colour, label):
    points = quantiles_of(figure)
    axis.plot([nines(q) for q, _ in points], [v for _, v in points], "o-", color=colour, markersize=3, label=label)


def latency(records, out):
    panels = OrderedDict()
    for record in records:
        for name, value in record["figures"].items():
            if is_distribution(value) and LATENCY_NAME.search(name):
                program = record.get("options", {}).get("program")
                key = (record["bench"], name, program)
                panels.setdefault(key, []).append(record)
    channel = [r for r in records if r["bench"] == "channel_round_trip"]
    count = len(panels) + (1 if channel else 0)
    if not count:
        return None
    columns = 2 if count > 1 else 1
    rows = (count + columns - 1) // columns
    figure, axes = plt.subplots(rows, columns, figsize=(7 * columns, 4.6 * rows), squeeze=False)
    flat = [a for row in axes for a in row]
    for axis, ((bench, name, program), runs) in zip(flat, panels.items()):
        for j, record in enumerate(runs):
            value = record["figures"][name]
            distribution_line(axis, value, COLOURS[j % len(COLOURS)],
                              run_label(record, f"{value.get('count', '?')} samples"))
        unit = runs[0]["figures"][name].get("unit", "")
        title = FIGURE_TITLES.get((bench, name), f"{bench}: {name}")
        axis.set_title(f"{title}{' (' + program + ')' if program else ''}", fontsize=10)
        axis.set_ylabel(unit)
        axis.set_yscale("log")
        axis.yaxis.set_major_locator(LogLocator(subs=(1, 2, 5)))
        axis.yaxis.set_major_formatter(FormatStrFormatter("%g"))
        axis.yaxis.set_minor_formatter(FormatStrFormatter(""))
        percentile_axis(axis)
        axis.legend(fontsize=8, loc="upper left")
    if channel:
        axis = flat[len(panels)]
        paths = [("channel_over_raw", "NetworkNodeClient / raw"), ("kovane_over_raw", "KovaneClient / raw")]
        shifts, half = offsets(len(channel))
        for j, record in enumerate(channel):
            options = record["options"]
            details = (f"{options['blocks']} blocks of {options['exchanges_per_block']}, "
                       f"{'pinned' if options.get('pinned') else 'unpinned'}, raw "
                       f"{record['figures']['raw_us']['median']:.1f} us")
            for i, (name, _) in enumerate(paths):
                spread_marks(axis, i + shifts[j], record["figures"][name], COLOURS[j % len(COLOURS)],
                             run_label(record, details) if i == 0 else None)
        for i, (name, _) in enumerate(paths):
            goal = channel[0]["figures"][name].get("goal_at_most")
            if goal is not None:
                axis.hlines(goal, i - half, i + half, colors="red", linewidth=2, label="goal (median at most)")
        axis.set_title("-GetTimestamp round trip against a raw loopback exchange, block by block\n"
                       "(median block ratio, bar from the lowest to the highest, dots: each block)", fontsize=10)
        axis.set_xticks(range(len(paths)))
        axis.set_xticklabels([label for _, label in paths])
        axis.set_xlim(-0.5, len(paths) - 0.5)
        axis.set_ylabel("time per exchange / raw")
        axis.set_ylim(bottom=0)
        axis.grid(axis="y", alpha=0.3)
        axis.legend(fontsize=8, loc="lower right")
    for axis in flat[count:]:
        axis.set_visible(False)
    return save(figure, [r for runs in panels.values() for r in runs] + channel, out, "latency.png")


TITLING_FIGURES = [("excess_ms", "beyond 20 ms + the round trip's median + the command's line time"),
                   ("cycle_excess_ms", "beyond 20 ms + that cycle's own round trip + the command's line time")]


def titling(records, out):
    runs = [r for r in records if r["bench"] == "titling_age"]
    if not runs:
        return None
    programs = list(OrderedDict.fromkeys(r["options"].get("program", "?") for r in runs))
    figure, axes = plt.subplots(len(programs), 2, figsize=(14, 5 * len(programs)), squeeze=False)
    for row, program in enumerate(programs):
        mine = [r for r in runs if r["options"].get("program", "?") == program]
        for column, (name, what) in enumerate(TITLING_FIGURES):
            axis = axes[row][column]
            present = [r for r in mine if name in r["figures"]]
            if not present:
                axis.set_visible(False)
                continue
            top = 0
            for j, record in enumerate(present):
                value = record["figures"][name]
                verdict = "met" if value.get("met") else "not met"
                distribution_line(axis, value, COLOURS[j % len(COLOURS)],
                                  run_label(record, f"{record['options'].get('seconds')} s, {value['count']} "
                                                    f"timestamps, p99 {value['p99']:.2f} ms, max {value['max']:.2f} "
                                                    f"ms: {verdict}"))
                top = max(top, value["max"])
            goal = present[0]["figures"][name]
            p99, most = goal.get("goal_p99_at_most"), goal.get("goal_max_at_most")
            if p99 is not None and most is not None:
                axis.plot([nines(0.99), nines(1)], [p99, most], "_", color="red", markersize=24, markeredgewidth=3,
                          label=f"goal: p99 {p99} ms, max {most} ms")
                top = max(top, most)
            axis.set_ylim(top=top * 1.08)
            axis.set_title(f"{program}: the timestamp's age on the line\n{what}", fontsize=10)
            axis.set_ylabel("ms")
            percentile_axis(axis)
            axis.legend(fontsize=8, loc="upper left")
    return save(figure, runs, out, "titling.png")


def save(figure, records, out, name):
    sign(figure, records)
    figure.tight_layout(rect=(0, 0.03, 1, 1))
    path = os.path.join(out, name)
    figure.savefig(path, dpi=90)
    plt.close(figure)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", metavar="FILE", help="JSON lines of the benches' --json")
    parser.add_argument("--out", default=HERE, help="the folder for the PNG files")
    parser.add_argument("--last", type=int, default=0, metavar="N", help="only the last N runs of each bench")
    args = parser.parse_args()
    files = args.files or sorted(glob.glob(os.path.join(HERE, "*.jsonl")))
    if not files:
        sys.exit("no JSON lines to read")
    records = last_runs(load(files), args.last)
    made = [p for p in (throughput(records, args.out), pull(records, args.out), latency(records, args.out),
                        titling(records, args.out)) if p]
    for path in made:
        print(path)
    if not made:
        sys.exit("no run of a bench that has a plot")


if __name__ == "__main__":
    main()

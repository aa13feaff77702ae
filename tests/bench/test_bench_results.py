"""The benches' results as JSON lines (each bench's --json FILE), from the C++
benches, the shell bench and bench/benchsupport.py, read back and drawn by
docs/bench/plot.py."""
import json
import os
import re
import subprocess
import sys

import pytest

TREE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir))
BIN = os.environ.get("ORB_BENCH_BIN", os.path.join(TREE, "build", "linux", "bin"))
sys.path.insert(0, os.path.join(TREE, "bench"))
sys.path.insert(0, os.path.join(TREE, "docs", "bench"))

import benchsupport  # noqa: E402
import plot  # noqa: E402


def runs_in(path):
    with open(path) as lines:
        return [json.loads(line) for line in lines]


def bench(*args, **options):
    return subprocess.run([os.path.join(BIN, args[0]), *map(str, args[1:])], check=True, capture_output=True,
                          text=True, timeout=300, **options)


def test_each_bench_appends_its_runs_and_the_plots_draw_them(tmp_path):
    out = tmp_path / "runs.jsonl"
    for _ in range(2):
        bench("bench_stream_throughput", 4, 2, "SE", "VT", "--json", out)
    printed = bench("bench_channel_round_trip", 20, "--unpinned", "--json", out).stdout
    titling_printed = subprocess.run([os.path.join(TREE, "bench", "titling-age.sh"), "--seconds", "2", "--json", out,
                                      BIN, "--", os.path.join(BIN, "bench_titling_headless")],
                                     check=True, capture_output=True, text=True, timeout=300).stdout
    benchsupport.append_run(out, "pull_throughput", {"trials": 2}, {"kinds": {"CSC": {
        "callback_records_per_s": benchsupport.trials([9.0, 10.0]), "pull_records_per_s": benchsupport.trials([4, 6]),
        "ratio": {**benchsupport.trials([0.4, 0.6]), "goal_at_least": 0.5, "met": True}}}}, language="Octave")
    benchsupport.append_run(out, "stream_latency", {}, {"latency_us": {
        "unit": "us", "histogram": {"edges": [0, 1, 2, 4], "counts": [5, 4, 1]}}, "unmeasured": float("nan")})

    runs = runs_in(out)
    assert [(r["bench"], r["run"]) for r in runs] == [
        ("stream_throughput", 1), ("stream_throughput", 2), ("channel_round_trip", 1), ("titling_age", 1),
        ("pull_throughput", 1), ("stream_latency", 1)]
    for run in runs:
        assert set(run) >= {"bench", "machine", "date", "run", "id", "options", "figures"}
        assert run["machine"]["cores"] >= 1 and run["machine"]["memory_kib"] > 0
        assert run["machine"]["kernel"].startswith("Linux ")
        assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", run["date"])
    throughput = runs[0]["figures"]["kinds"]
    assert set(throughput) == {"SE", "VT"}
    assert len(throughput["SE"]["ratio"]["trials"]) == 2 and throughput["SE"]["ratio"]["goal_at_least"] == 0.8
    assert throughput["SE"]["raw_mb_per_s"]["median"] > 0
    kovane = runs[2]["figures"]["kovane_over_raw"]
    assert len(kovane["trials"]) == 15 and kovane["goal_at_most"] == 1.05
    # What it printed is what it wrote.
    assert f"median {kovane['median']:6.3f}" in printed
    assert ("met)" if kovane["met"] else "NOT met)") in printed
    titling = runs[3]["figures"]
    assert titling["excess_ms"]["count"] == titling["timestamps"] > 0
    assert titling["round_trip_ms"]["count"] == 2000
    # Each excess line counts the cycles over the goal it names, as the JSON does.
    for line_start, name in (("beyond 20 ms + round trip (median)", "excess_ms"),
                             ("beyond 20 ms + that cycle's round trip", "cycle_excess_ms")):
        line = next(line for line in titling_printed.splitlines() if line.startswith(line_start))
        figure = titling[name]
        assert line.endswith(f"goal p99 1 ms, max 5 ms: over 1 ms {figure['over_1_ms']} of {figure['count']}, "
                             f"over 5 ms {figure['over_5_ms']}: {'met' if figure['met'] else 'NOT met'}"), line
        assert figure["met"] == (figure["p99"] <= 1 and figure["max"] <= 5)
        # No more cycles over 1 ms than a 99th percentile under it allows, and no fewer than one over it takes.
        above_p99 = figure["count"] - (int((figure["count"] - 1) * 0.99) + 1)
        if figure["p99"] <= 1:
            assert figure["over_1_ms"] <= above_p99
        else:
            assert figure["over_1_ms"] >= above_p99 + 1
        assert figure["over_5_ms"] <= figure["over_1_ms"]
    assert {"reply", "wait", "to_write", "to_titler", "on_line"} == set(titling["stages_ms"])
    assert runs[4]["language"] == "Octave"
    assert runs[5]["figures"]["unmeasured"] is None

    made = subprocess.run([sys.executable, os.path.join(TREE, "docs", "bench", "plot.py"), "--out", str(tmp_path),
                           str(out)], check=True, capture_output=True, text=True, timeout=300).stdout.split()
    assert [os.path.basename(p) for p in made] == ["throughput.png", "pull.png", "latency.png", "titling.png"]
    for path in made:
        with open(path, "rb") as png:
            assert png.read(8) == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("figure, points", [
    ({"histogram": {"edges": [0, 1, 2, 4], "counts": [5, 4, 1]}}, [(0.0, 0), (0.5, 1), (0.9, 2), (1.0, 4)]),
    ({"histogram": {"edges": [10, 20, 30], "counts": [0, 3]}}, [(0.0, 10), (1.0, 30)]),
    ({"quantiles": [[0, 1.0], [0.5, 2.0], [1, None]]}, [(0, 1.0), (0.5, 2.0)]),
])
def test_a_distribution_is_read_from_quantiles_or_a_histogram(figure, points):
    assert plot.quantiles_of(figure) == points

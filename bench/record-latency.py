#!/usr/bin/env python3
"""How late records reach the application: what the library adds, and the
whole way from quorvex-sim's send, at a large rig's rates and at ten times
that, measured in one run against a raw loopback reader of the same records.

    bench/record-latency.py [--bin build/linux/bin] [--seconds 10] [--rigs large,tenfold] [--json FILE]

quorvex-sim stamps each record with the steady clock as it sends it (--clock
steady) and runs on processor 0; every reader runs on processor 1, one after
the other, each for --seconds, while a probe on each processor notes the
machine's own stalls (a time-critical thread woken more than 0.5 ms late).
The readers take CSC records, with every object of the rig open:

    raw       a plain loopback reader (bench_record_latency raw): the limit
    callback  a KovaneClient callback; added: from the receive to the callback's entry
    C pull    a blocking kovane_pull_records; added: from the receive to its return
    Python    a blocking Client.pull, in this process; added: from the receive to its return

Goals for what the library adds, at the median: callback 5 us, C pull 20 us,
Python pull 150 us. The whole way has no goal: this machine's stalls set its
tail. Each p99 is given over every record and over the records in whose time
no stall fell.
"""
import argparse
import json
import os
import subprocess
import sys
import time

import numpy as np

from benchsupport import Sim, add_json_option, append_run, distribution, use_build

# The rig: per kind, the objects and the records a second of the whole kind
# (as tests/soak/StreamSoak.cpp has them).
LARGE_RIG = {"SE": (8, 400.0), "ST": (8, 400.0), "TT": (128, 6400.0), "CSC": (512, 32000.0), "EV": (1, 40.0),
             "VT": (1, 30.0)}
DATA_TYPES = {"SE": "SEScAcqEnt", "ST": "STScAcqEnt", "TT": "TTScAcqEnt", "CSC": "CscAcqEnt", "EV": "EventAcqEnt",
              "VT": "VTAcqEnt"}
GOALS_US = {"callback": 5.0, "C pull": 20.0, "Python pull": 150.0}
SENDER, READER = 0, 1


def rig_options(tenfold):
    objects, options = [], ["--clock", "steady"]
    for kind, (count, rate) in LARGE_RIG.items():
        if tenfold:
            count, rate = (count if kind == "EV" else count * 10), rate * 10
        names = ["Events"] if kind == "EV" and count == 1 else [f"{kind}{i}" for i in range(1, count + 1)]
        objects += [f"{name}:{DATA_TYPES[kind]}" for name in names]
        options += ["--stream-rate", f"{kind}={rate:g}"]
    return options + ["--objects", ",".join(objects)]


def pin_process(pid, processor):
    """Keeps every thread of a process, and the threads they start, on one processor."""
    for task in os.listdir(f"/proc/{pid}/task"):
        os.sched_setaffinity(int(task), {processor})


def run_program(bin_dir, mode, sim, seconds):
    result = subprocess.run(["taskset", "-c", str(READER), os.path.join(bin_dir, "bench_record_latency"), mode,
                             str(sim.query_port), str(sim.command_port), str(seconds)],
                            capture_output=True, text=True, timeout=seconds + 120)
    if result.returncode != 0:
        raise RuntimeError(f"bench_record_latency {mode}: {result.stderr.strip()}")
    return json.loads(result.stdout)


def unstalled(stalls, start_ns, end_ns):
    """Which of the intervals [start, end] no stall fell in; stalls are disjoint and in order."""
    ends = np.array([s["to_ns"] for s in stalls], dtype=np.int64)
    starts = np.array([s["from_ns"] for s in stalls], dtype=np.int64)
    first = np.searchsorted(ends, start_ns)  # the first stall that ends at or after the start
    hit = first < len(stalls)
    hit[hit] = starts[first[hit]] <= end_ns[hit]
    return ~hit


def python_pull(kovane, bin_dir, sim, seconds):
    """The Python reader in this process, with the probe as a program of its own meanwhile."""
    os.sched_setaffinity(0, {READER})
    probe = subprocess.Popen(["taskset", "-c", str(READER), os.path.join(bin_dir, "bench_record_latency"), "probe",
                              "0", "0", str(seconds + 2)], stdout=subprocess.PIPE, text=True)
    sent, received, taken = [], [], []
    with kovane.Client("localhost", **sim.client_options()) as client:
        for name, data_type in client.objects():
            client.open_stream(name, data_type)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            records = client.pull("CSC", 1024, timeout=1.0)
            now = kovane.now()
            if "time" not in (records.dtype.names or ()):
                raise RuntimeError("this package's records carry no receive time")
            raw = records["record"]
            if raw.dtype != np.uint8:
                raw = raw.view(np.uint8).reshape(len(records), -1)
            sent.append(np.ascontiguousarray(raw[:, 20:28]).view("<i8").ravel() * 1000)
            received.append((np.asarray(records["time"]) * 1e9).astype(np.int64))
            taken.append(np.full(len(records), int(now * 1e9), dtype=np.int64))
    stalls = json.loads(probe.communicate()[0])["stalls"]
    sent, received, taken = (np.concatenate(a) if a else np.zeros(0, np.int64) for a in (sent, received, taken))

    def dists(start):
        every = (taken - start) / 1000.0
        return distribution(every.tolist(), "us"), distribution(every[unstalled(stalls, start, taken)].tolist(), "us")

    library, library_quiet = dists(received)
    way, way_quiet = dists(sent)
    return {"records": len(taken), "stalls": stalls, "library_latency": library,
            "library_latency_unstalled": library_quiet, "end_to_end_latency": way,
            "end_to_end_latency_unstalled": way_quiet}


def line(name, result, goal):
    lib, lib_quiet = result.get("library_latency"), result.get("library_latency_unstalled")
    way, way_quiet = result["end_to_end_latency"], result["end_to_end_latency_unstalled"]
    text = f"  {name:<12} {result['records']:>9} records, {len(result['stalls']):>4} stalls"
    if lib:
        met = "met" if goal is not None and lib["median"] <= goal else "NOT met"
        text += (f" | added: p50 {lib['median']:.1f} us (goal {goal:g} us: {met}), p99 {lib['p99']:.1f} us"
                 f" ({lib_quiet['p99']:.1f} without stalls), max {lib['max']:.0f} us")
    text += (f" | whole way: p50 {way['median']:.0f} us, p99 {way['p99']:.0f} us ({way_quiet['p99']:.0f} without"
             f" stalls), max {way['max']:.0f} us")
    print(text, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join("build", "linux", "bin"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rigs", default="large,tenfold")
    parser.add_argument("--no-python", action="store_true", help="leave out the Python reader")
    add_json_option(parser)
    args = parser.parse_args()
    if (os.cpu_count() or 1) < 2:
        print("record-latency: needs two processors, one for the sender and one for the readers", file=sys.stderr)
        return 2
    kovane = None if args.no_python else use_build(args.bin)
    figures = {}
    for rig in args.rigs.split(","):
        sim = Sim(args.bin, *rig_options(rig == "tenfold"))
        try:
            pin_process(sim.process.pid, SENDER)
            print(f"{rig} rig, {args.seconds:g} s each, sender on processor {SENDER}, readers on {READER}:")
            results = {"raw": run_program(args.bin, "raw", sim, args.seconds),
                       "callback": run_program(args.bin, "callback", sim, args.seconds),
                       "C pull": run_program(args.bin, "pull", sim, args.seconds)}
            if kovane is not None:
                results["Python pull"] = python_pull(kovane, args.bin, sim, args.seconds)
        finally:
            sim.stop()
        for name, result in results.items():
            line(name, result, GOALS_US.get(name))
            figures[f"{rig} {name}"] = {k: v for k, v in result.items() if k != "stalls"} | {
                "stall_count": len(result["stalls"])}
    if args.json:
        append_run(args.json, "record-latency", {"seconds": args.seconds, "rigs": args.rigs}, figures)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())

#!/usr/bin/env python3
"""Records per second that Client.pull delivers into NumPy arrays, against
the records per second the same kind delivers to a C++ KovaneClient callback
that only counts them, from the same quorvex-sim sending as fast as the
connection takes, measured in the same run, trial by trial.

    bench/pull-throughput.py [--bin build/linux/bin] [--seconds 3] [--trials 5] [--kinds SE,CSC,VT] [--json FILE]

Goals: pull reaches at least 0.5 of the callback rate for CSC and VT records,
0.25 for the small spike records. The figure per kind is the median ratio
over the trials, with its spread ((largest - smallest) / median).
"""
import argparse
import warnings
import os
import subprocess
import time

from benchsupport import Sim, add_json_option, append_run, median_and_spread, trials, use_build

GOALS = {"SE": 0.25, "ST": 0.25, "TT": 0.25, "CSC": 0.5, "EV": None, "VT": 0.5}


def callback_rate(bin_dir, sim, kind, seconds):
    result = subprocess.run([os.path.join(bin_dir, "bench_callback_rate"), str(sim.query_port),
                             str(sim.command_port), kind, str(seconds)],
                            capture_output=True, text=True, check=True, timeout=seconds + 60)
    return float(result.stdout.split()[-1])


def pull_rate(kovane, sim, kind, seconds, batch):
    with kovane.Client("localhost", **sim.client_options()) as client:
        kind = kovane.Kind.of(kind)
        for name, data_type in client.objects():
            if kovane.Kind.of(data_type) == kind:
                client.open_stream(name, data_type)
        # The warm-up the callback side has, then the measured while.
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            client.pull(kind, batch, timeout=0.1)
        taken = 0
        start = time.monotonic()
        end = start + seconds
        while time.monotonic() < end:
            taken += len(client.pull(kind, batch, timeout=0.1))
        elapsed = time.monotonic() - start
        return taken / elapsed, client.health(kind).records_not_queued


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join("build", "linux", "bin"))
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--trials", type=int, default=5)
    parser.add_argument("--batch", type=int, default=16384, help="records asked for per pull")
    parser.add_argument("--kinds", default="SE,ST,TT,CSC,EV,VT")
    add_json_option(parser)
    args = parser.parse_args()
    kovane = use_build(args.bin)
    # The sender outruns any consumer here: the drops are expected, and counted.
    warnings.simplefilter("ignore", kovane.RecordsNotQueuedWarning)

    print(f"{'kind':5} {'callback rec/s':>15} {'pull rec/s':>12} {'ratio':>6} {'spread':>7}  goal   "
          f"(median of {args.trials} trials, {args.seconds:g} s each)")
    figures = {}
    for kind in args.kinds.split(","):
        sim = Sim(args.bin, "--stream-rate", f"{kind}=0")
        try:
            callbacks, pulls, ratios = [], [], []
            for _ in range(args.trials):
                c = callback_rate(args.bin, sim, kind, args.seconds)
                p, _ = pull_rate(kovane, sim, kind, args.seconds, args.batch)
                callbacks.append(c)
                pulls.append(p)
                ratios.append(p / c)
        finally:
            sim.stop()
        ratio, spread = median_and_spread(ratios)
        goal = GOALS[kind]
        verdict = "no goal" if goal is None else (f">= {goal}: " + ("met" if ratio >= goal else "NOT met"))
        print(f"{kind:5} {median_and_spread(callbacks)[0]:15.0f} {median_and_spread(pulls)[0]:12.0f} "
              f"{ratio:6.2f} {spread:7.1%}  {verdict}", flush=True)
        figures[kind] = {"callback_records_per_s": trials(callbacks), "pull_records_per_s": trials(pulls),
                         "ratio": trials(ratios)}
        if goal is not None:
            figures[kind]["ratio"].update(goal_at_least=goal, met=ratio >= goal)
    if args.json:
        options = {"seconds": args.seconds, "trials": args.trials, "batch": args.batch, "kinds": args.kinds}
        append_run(args.json, "pull_throughput", options, {"kinds": figures}, language="Python")


if __name__ == "__main__":
    main()

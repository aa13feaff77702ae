#!/usr/bin/env python3
"""Records per second that Client.pull delivers into NumPy arrays (or, with
--language octave, that kovane.Client.pull delivers into Octave's uint8
matrices), against the records per second the same kind delivers to a C++
KovaneClient callback that only counts them, from the same quorvex-sim
sending as fast as the connection takes, measured in the same run, trial by
trial.

    bench/pull-throughput.py [--bin build/linux/bin] [--seconds 3] [--trials 5] [--kinds SE,CSC,VT]
                             [--language python|octave] [--batch N] [--json FILE]

Goals: pull reaches at least 0.5 of the callback rate for CSC and VT records,
0.25 for the small spike records (Python); 0.5 for CSC and VT (Octave). The
figure per kind is the median ratio over the trials, with its spread
((largest - smallest) / median). The machine's load average is printed
before and after, and kept in the JSON line.
"""
import argparse
import warnings
import os
import subprocess
import time

from benchsupport import Sim, add_json_option, append_run, median_and_spread, trials, use_build

GOALS = {
    "python": {"SE": 0.25, "ST": 0.25, "TT": 0.25, "CSC": 0.5, "EV": None, "VT": 0.5},
    "octave": {"SE": None, "ST": None, "TT": None, "CSC": 0.5, "EV": None, "VT": 0.5},
}
# Records a pull asks for: NumPy arrays of 16384, Octave matrices of a thousand.
BATCH = {"python": 16384, "octave": 1000}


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


def octave_pull_rate(octave, bin_dir, sim, kind, seconds, batch):
    build = os.path.dirname(os.path.abspath(bin_dir))
    tree = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
    result = subprocess.run([octave, "-q", "-H", "--no-window-system", "--path", os.path.join(tree, "matlab"),
                             "--path", os.path.join(build, "matlab"),
                             os.path.join(tree, "bench", "pull_rate.m"), str(sim.query_port), str(sim.command_port),
                             kind, str(seconds), str(batch)],
                            capture_output=True, text=True, check=True, timeout=seconds + 120)
    words = result.stdout.split()
    return float(words[words.index("records_per_second") + 1]), int(words[words.index("not_queued") + 1])


def load_average():
    return [round(load, 2) for load in os.getloadavg()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join("build", "linux", "bin"))
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--trials", type=int, default=5)
    parser.add_argument("--batch", type=int, help="records asked for per pull (Python 16384, Octave 1000)")
    parser.add_argument("--kinds", default="SE,ST,TT,CSC,EV,VT")
    parser.add_argument("--language", choices=sorted(GOALS), default="python",
                        help="whose pull: the Python package's or the MATLAB class's in Octave")
    parser.add_argument("--octave", default="octave-cli", help="the octave-cli program (--language octave)")
    add_json_option(parser)
    args = parser.parse_args()
    batch = args.batch or BATCH[args.language]
    if args.language == "python":
        kovane = use_build(args.bin)
        # The sender outruns any consumer here: the drops are expected, and counted.
        warnings.simplefilter("ignore", kovane.RecordsNotQueuedWarning)

        def pull(sim, kind):
            return pull_rate(kovane, sim, kind, args.seconds, batch)
    else:
        def pull(sim, kind):
            return octave_pull_rate(args.octave, args.bin, sim, kind, args.seconds, batch)

    load_before = load_average()
    print(f"{args.language} pull, {batch} records a pull; load average before: {' '.join(map(str, load_before))}")
    print(f"{'kind':5} {'callback rec/s':>15} {'pull rec/s':>12} {'ratio':>6} {'spread':>7}  goal   "
          f"(median of {args.trials} trials, {args.seconds:g} s each)")
    figures = {}
    for kind in args.kinds.split(","):
        sim = Sim(args.bin, "--stream-rate", f"{kind}=0")
        try:
            callbacks, pulls, ratios = [], [], []
            for _ in range(args.trials):
                c = callback_rate(args.bin, sim, kind, args.seconds)
                p, _ = pull(sim, kind)
                callbacks.append(c)
                pulls.append(p)
                ratios.append(p / c)
        finally:
            sim.stop()
        ratio, spread = median_and_spread(ratios)
        goal = GOALS[args.language][kind]
        verdict = "no goal" if goal is None else (f">= {goal}: " + ("met" if ratio >= goal else "NOT met"))
        print(f"{kind:5} {median_and_spread(callbacks)[0]:15.0f} {median_and_spread(pulls)[0]:12.0f} "
              f"{ratio:6.2f} {spread:7.1%}  {verdict}", flush=True)
        figures[kind] = {"callback_records_per_s": trials(callbacks), "pull_records_per_s": trials(pulls),
                         "ratio": trials(ratios)}
        if goal is not None:
            figures[kind]["ratio"].update(goal_at_least=goal, met=ratio >= goal)
    load_after = load_average()
    print(f"load average after: {' '.join(map(str, load_after))}")
    if args.json:
        options = {"seconds": args.seconds, "trials": args.trials, "batch": batch, "kinds": args.kinds}
        append_run(args.json, "pull_throughput", options,
                   {"kinds": figures, "load_average": {"before": load_before, "after": load_after}},
                   language={"python": "Python", "octave": "Octave"}[args.language])


if __name__ == "__main__":
    main()

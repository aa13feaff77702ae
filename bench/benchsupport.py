"""What the Python benches share: the kovane package and library of a build,
quorvex-sim started on free ports, and a run's results as one JSON line
appended to the file of --json (the lines bench/BenchJson.h writes too).

Run as a program, it appends a run for the shell benches:

    benchsupport.py append FILE BENCH OPTIONS_JSON FIGURES_JSON
"""
import datetime
import json
import math
import os
import platform
import statistics
import sys

TREE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
sys.path.insert(0, os.path.join(TREE, "tests", "support"))

from quorvexsim import QuorvexSim  # noqa: E402

QUANTILES = (0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95, 0.99, 0.995, 0.999, 1.0)


def use_build(bin_dir):
    """Imports kovane from the tree with the library of the build whose programs are in bin_dir."""
    build = os.path.dirname(os.path.abspath(bin_dir))
    os.environ.setdefault("KOVANE_LIBRARY", os.path.join(build, "lib", "libkovane.so.1"))
    sys.path.insert(0, os.path.join(TREE, "python"))
    import kovane
    return kovane


def Sim(bin_dir, *options):
    """quorvex-sim of the build whose programs are in bin_dir, on free ports."""
    return QuorvexSim(os.path.join(bin_dir, "quorvex-sim"), *options)


def median_and_spread(values):
    """The median, and the spread as (largest - smallest) / median."""
    middle = statistics.median(values)
    return middle, (max(values) - min(values)) / middle if middle else float("nan")


def trials(values):
    """A figure measured in trials: median, min, max, spread and each trial in the order run."""
    middle, spread = median_and_spread(values)
    return {"median": middle, "min": min(values), "max": max(values), "spread": spread, "trials": list(values)}


def distribution(samples, unit):
    """A distribution of samples: count, percentiles, and the value at each of QUANTILES."""
    ordered = sorted(samples)

    def at(q):
        return ordered[int(q * (len(ordered) - 1))] if ordered else None

    return {"unit": unit, "count": len(ordered), "min": at(0), "median": at(0.5), "p90": at(0.9), "p99": at(0.99),
            "p999": at(0.999), "max": at(1), "quantiles": [[q, at(q)] for q in QUANTILES]}


def machine():
    """The machine the run is on: processor, logical processors, memory, kernel."""
    cpu, virtual = "", False
    try:
        with open("/proc/cpuinfo") as lines:
            for line in lines:
                key, _, value = line.partition(":")
                if key.strip() == "model name" and not cpu:
                    cpu = value.strip()
                if key.strip() == "flags" and "hypervisor" in value.split():
                    virtual = True
    except OSError:
        cpu = platform.processor()
    memory = 0
    try:
        with open("/proc/meminfo") as lines:
            for line in lines:
                if line.startswith("MemTotal:"):
                    memory = int(line.split()[1])
                    break
    except OSError:
        pass
    names = os.uname()
    return {"cpu": cpu, "cores": os.cpu_count(), "memory_kib": memory,
            "kernel": f"{names.sysname} {names.release} {names.machine}", "virtual_machine": virtual}


def _finite(value):
    """JSON has no infinity or NaN: a figure that could not be measured is null."""
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, dict):
        return {k: _finite(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_finite(v) for v in value]
    return value


def append_run(path, bench, options, figures, **more):
    """Appends one run to the file at path; its number is one more than the runs of
    the same bench the file holds. more adds members such as language."""
    run = 1
    if os.path.exists(path):
        with open(path) as lines:
            run += sum(1 for line in lines if line.strip() and json.loads(line).get("bench") == bench)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    record = {"bench": bench, "machine": machine(), "date": now.strftime("%Y-%m-%dT%H:%M:%SZ"), "run": run,
              "id": f"{now.strftime('%Y%m%dT%H%M%SZ')}-{os.getpid()}", **more, "options": options,
              "figures": figures}
    with open(path, "a") as out:
        out.write(json.dumps(_finite(record), separators=(",", ":")) + "\n")


def add_json_option(parser):
    parser.add_argument("--json", metavar="FILE", help="append the run's results to FILE as a JSON line")


def main(argv):
    if len(argv) != 6 or argv[1] != "append":
        print("usage: " + __doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    append_run(argv[2], argv[3], json.loads(argv[4]), json.loads(argv[5]))
    return 0


if __name__ == "__main__":
    raise SystemExit(main(sys.argv))

#!/usr/bin/env python3
"""All six live data streams at the rates of a large rig, from quorvex-sim
through Client.pull into NumPy arrays: every record's sequence number (per
object, nothing lost, doubled or reordered), its name, and one record in 101
byte for byte, samples included. The pull queues' loss counters must stay at 0.

    bench/pull-soak.py [--bin build/linux/bin] [--seconds 600] [--slow SECONDS] [--json FILE]

With --slow the consumer first sleeps between pulls for that long, so the
queues overflow, then keeps up again: the records missing by sequence number
must then equal the loss counters exactly.
"""
import argparse
import os
import time
import warnings

import numpy as np

from benchsupport import Sim, add_json_option, append_run, use_build
from quorvexsim import expected_records

# code, data type, objects, records a second on the kind's stream (all its objects)
LARGE_RIG = [("SE", "SEScAcqEnt", 8, 8 * 50.0), ("ST", "STScAcqEnt", 8, 8 * 50.0),
             ("TT", "TTScAcqEnt", 128, 128 * 50.0), ("CSC", "CscAcqEnt", 512, 32000.0),
             ("EV", "EventAcqEnt", 1, 40.0), ("VT", "VTAcqEnt", 1, 30.0)]
WHOLE_CHECK_EVERY = 101


class KindCheck:
    def __init__(self, kind, names):
        self.kind = kind
        self.names = np.array(names)
        self.next = np.zeros(len(names), dtype=np.int64)
        self.records = self.lost = self.out_of_order = self.misnamed = self.corrupt = 0

    def check(self, records):
        if not len(records):
            return
        raw = records["record"]
        sequence = raw[:, 12:16].copy().view("<u4").ravel().astype(np.int64)
        index = raw[:, 16:20].copy().view("<u4").ravel().astype(np.int64)
        known = index < len(self.names)
        self.misnamed += int((~known).sum())
        sequence, index, raw = sequence[known], index[known], raw[known]
        self.misnamed += int((records["name"][known] != self.names[index]).sum())
        # Per object, in arrival order: each sequence number the one after the last.
        order = np.argsort(index, kind="stable")
        i, s = index[order], sequence[order]
        first = np.r_[True, i[1:] != i[:-1]]
        expected = np.where(first, self.next[i], np.r_[0, s[:-1]] + 1)
        self.lost += int(np.clip(s - expected, 0, None).sum())
        self.out_of_order += int((s < expected).sum())
        last = np.r_[i[1:] != i[:-1], True]
        self.next[i[last]] = s[last] + 1
        start = (-self.records) % WHOLE_CHECK_EVERY
        sample = raw[start::WHOLE_CHECK_EVERY]
        if len(sample):
            # Every byte but the clock's, as quorvex-sim writes it for the record's object and sequence.
            want, fixed = expected_records(self.kind.name, self.kind.record_size, index[start::WHOLE_CHECK_EVERY],
                                           sequence[start::WHOLE_CHECK_EVERY])
            self.corrupt += int((sample[:, fixed] != want[:, fixed]).any(axis=1).sum())
        self.records += len(raw)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join("build", "linux", "bin"))
    parser.add_argument("--seconds", type=float, default=600.0)
    parser.add_argument("--slow", type=float, default=0.0, help="seconds of a consumer too slow at the start")
    parser.add_argument("--report-every", type=float, default=60.0)
    add_json_option(parser)
    args = parser.parse_args()
    kovane = use_build(args.bin)
    warnings.simplefilter("ignore", kovane.RecordsNotQueuedWarning)

    objects, options = [], ["--clock", "start"]
    for code, data_type, count, rate in LARGE_RIG:
        for n in range(1, count + 1):
            objects.append(("Events" if code == "EV" else f"{code}{n}", data_type))
        options += ["--stream-rate", f"{code}={rate:g}"]
    options += ["--objects", ",".join(f"{name}:{data_type}" for name, data_type in objects)]
    sim = Sim(args.bin, *options)
    try:
        with kovane.Client("localhost", **sim.client_options()) as client:
            checks = {}
            for kind in kovane.Kind:
                spike = kind.name in ("SE", "ST", "TT")
                names = [name for name, data_type in objects
                         if kovane.Kind.of(data_type) == kind
                         or (spike and kovane.Kind.of(data_type).name in ("SE", "ST", "TT"))]
                checks[kind] = KindCheck(kind, names)
                # About two seconds of the kind's records, at least 4096.
                rate = next(r for code, _, _, r in LARGE_RIG if code == kind.name)
                client.enable_pull(kind, max(4096, int(2 * rate)))
            not_queued = {}

            def drain():
                for kind, check in checks.items():
                    records = client.pull(kind, 8192, timeout=0)
                    check.check(records)
                    not_queued[kind] = records.not_queued

            # The first objects stream while the others are opened, one
            # request each: the consumer keeps up meanwhile too.
            for name, data_type in objects:
                client.open_stream(name, data_type)
                drain()
            start = time.monotonic()
            next_report = start + args.report_every
            while (now := time.monotonic()) - start < args.seconds:
                drain()
                time.sleep(0.5 if now - start < args.slow else 0.005)
                if now >= next_report:
                    total = sum(c.records for c in checks.values())
                    print(f"{now - start:7.0f} s  {total:12,d} records checked", flush=True)
                    next_report += args.report_every
            print(f"{'kind':5} {'records':>12} {'lost':>8} {'not queued':>11} {'reordered':>10} {'misnamed':>9} "
                  f"{'damaged':>8}")
            faults = 0
            for kind, c in checks.items():
                print(f"{kind.name:5} {c.records:12,d} {c.lost:8d} {not_queued[kind]:11d} {c.out_of_order:10d} "
                      f"{c.misnamed:9d} {c.corrupt:8d}")
                faults += c.out_of_order + c.misnamed + c.corrupt + abs(c.lost - not_queued[kind])
                if not args.slow:
                    faults += c.lost + not_queued[kind]
            goal = "records lost exactly as counted" if args.slow else "nothing lost, loss counters at 0"
            print(f"goal: {goal}: " + ("met" if faults == 0 else f"NOT met, faults: {faults}"))
            if args.json:
                kinds = {kind.name: {"records": c.records, "lost": c.lost, "not_queued": not_queued[kind],
                                     "out_of_order": c.out_of_order, "misnamed": c.misnamed, "damaged": c.corrupt}
                         for kind, c in checks.items()}
                append_run(args.json, "pull_soak", {"seconds": args.seconds, "slow": args.slow},
                           {"kinds": kinds, "faults": {"count": faults, "goal_at_most": 0, "met": faults == 0,
                                                       "goal": goal}},
                           language="Python")
            return 0 if faults == 0 else 1
    finally:
        sim.stop()


if __name__ == "__main__":
    raise SystemExit(main())

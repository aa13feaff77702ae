#!/usr/bin/env python3
"""Opens every object's live data stream and prints, once a second, the
records pulled per kind in that second, and any records a full queue could
not keep.

    records_per_second.py [SERVER [SECONDS]] [--query-port N] [--command-port N]

SERVER defaults to localhost on the server's own ports; SECONDS, how long to
watch, to running until interrupted or the server goes.
"""
import argparse
import time

import kovane


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("server", nargs="?", default="localhost")
    parser.add_argument("seconds", nargs="?", type=float, default=None)
    parser.add_argument("--query-port", type=int, default=kovane.client.PORT_QUERY_PORT)
    parser.add_argument("--command-port", type=int, default=kovane.client.DIRECT_COMMAND_PORT)
    args = parser.parse_args()

    with kovane.Client(args.server, port_query_port=args.query_port,
                       direct_command_port=args.command_port) as client:
        objects = client.objects()
        print(f"{client.server_application_name} has {len(objects)} objects:")
        for name, data_type in objects:
            print(f"  {name:16} {data_type}")
            client.open_stream(name, data_type)
        kinds = sorted({kovane.Kind.of(data_type) for _, data_type in objects})

        print("records per second:")
        next_report = time.monotonic() + 1.0
        counts = dict.fromkeys(kinds, 0)
        reports = 0
        while args.seconds is None or reports < args.seconds:
            for kind in kinds:
                counts[kind] += len(client.pull(kind, 4096, timeout=0))
            now = time.monotonic()
            if now < next_report:
                time.sleep(min(0.05, next_report - now))
                continue
            line = ""
            for kind in kinds:
                health = client.health(kind)
                lost = f" ({health.records_not_queued} not queued)" if health.records_not_queued else ""
                down = "" if health.connected else " (down)"
                line += f"  {kind.name} {counts[kind]:6}{lost}{down}"
            print(line, flush=True)
            counts = dict.fromkeys(kinds, 0)
            next_report += 1.0
            reports += 1


if __name__ == "__main__":
    try:
        main()
    except kovane.KovaneConnectionError as error:
        raise SystemExit(f"records_per_second: {error}")
    except KeyboardInterrupt:
        pass

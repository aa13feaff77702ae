#!/usr/bin/env python3
"""Plots one continuously sampled channel live with matplotlib. Without a
display it draws for a few seconds and saves the plot to a PNG file.

    plot_csc.py [SERVER] [--channel NAME] [--seconds S] [--png FILE]
                [--offset BYTES] [--dtype NUMPY-TYPE] [--query-port N] [--command-port N]

The record's bytes are the server's: the values plotted are read from
--offset on as --dtype (by default bytes 28 on as little-endian 16-bit
integers, what follows the fields quorvex-sim fills itself).
"""
import argparse
import os
import sys
import time

import numpy as np

import kovane


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("server", nargs="?", default="localhost")
    parser.add_argument("--channel", help="the CSC object to plot (default: the server's first)")
    parser.add_argument("--seconds", type=float, default=5.0, help="how long to draw without a display")
    parser.add_argument("--png", default="csc-channel.png", help="the file written without a display")
    parser.add_argument("--offset", type=int, default=28)
    parser.add_argument("--dtype", default="<i2")
    parser.add_argument("--window", type=int, default=20, help="records shown at once")
    parser.add_argument("--query-port", type=int, default=kovane.client.PORT_QUERY_PORT)
    parser.add_argument("--command-port", type=int, default=kovane.client.DIRECT_COMMAND_PORT)
    args = parser.parse_args()

    headless = sys.platform != "win32" and not os.environ.get("DISPLAY")
    import matplotlib
    if headless:
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    with kovane.Client(args.server, port_query_port=args.query_port,
                       direct_command_port=args.command_port) as client:
        channels = [name for name, data_type in client.objects() if kovane.Kind.of(data_type) == kovane.Kind.CSC]
        channel = args.channel or (channels[0] if channels else None)
        if channel not in channels:
            raise SystemExit(f"plot_csc: the server has no CSC object {channel!r} (it has {channels})")
        client.open_stream(channel)

        figure, axes = plt.subplots(figsize=(10, 4))
        (line,) = axes.plot([], [], linewidth=0.8)
        axes.set_title(f"{channel} on {client.server_application_name}")
        axes.set_xlabel("sample")
        axes.set_ylabel("value")
        shown = np.empty(0)
        start = time.monotonic()
        while plt.fignum_exists(figure.number):
            records = client.pull(kovane.Kind.CSC, 256, timeout=0.05)
            mine = records["record"][records["name"] == channel]
            if len(mine):
                values = mine[:, args.offset:].copy().view(args.dtype).astype(float).ravel()
                per_record = values.size // len(mine)
                shown = np.concatenate([shown, values])[-args.window * per_record:]
                line.set_data(np.arange(shown.size), shown)
                axes.relim()
                axes.autoscale_view()
            if headless:
                if time.monotonic() - start >= args.seconds:
                    figure.savefig(args.png, dpi=100)
                    print(f"plot_csc: {shown.size} samples of {channel} saved to {args.png}")
                    break
            else:
                plt.pause(0.05)


if __name__ == "__main__":
    try:
        main()
    except kovane.KovaneConnectionError as error:
        raise SystemExit(f"plot_csc: {error}")
    except KeyboardInterrupt:
        pass

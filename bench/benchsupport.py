"""What the Python benches share: the kovane package and library of a build,
and quorvex-sim started on free ports."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

TREE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))


def use_build(bin_dir):
    """Imports kovane from the tree with the library of the build whose programs are in bin_dir."""
    build = os.path.dirname(os.path.abspath(bin_dir))
    os.environ.setdefault("KOVANE_LIBRARY", os.path.join(build, "lib", "libkovane.so"))
    sys.path.insert(0, os.path.join(TREE, "python"))
    import kovane
    return kovane


class Sim:
    def __init__(self, bin_dir, *options):
        self.output = tempfile.NamedTemporaryFile(mode="w+", prefix="bench-sim-", suffix=".out")
        self.process = subprocess.Popen([os.path.join(bin_dir, "quorvex-sim"), "--query-port", "0",
                                         "--command-port", "0", *options],
                                        stdout=self.output, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while True:
            with open(self.output.name) as lines:
                first = lines.readline()
            if first.startswith("quorvex-sim query-port") and first.endswith("\n"):
                break
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"quorvex-sim did not start: {first!r}")
            time.sleep(0.05)
        words = first.split()
        self.query_port, self.command_port = int(words[2]), int(words[4])

    def ports(self):
        return {"port_query_port": self.query_port, "direct_command_port": self.command_port}

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.output.close()


def median_and_spread(values):
    """The median, and the spread as (largest - smallest) / median."""
    middle = statistics.median(values)
    return middle, (max(values) - min(values)) / middle if middle else float("nan")

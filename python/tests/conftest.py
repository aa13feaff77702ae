"""quorvex-sim for the package's tests, on ports the system hands out.

The tests use the package of this tree, wherever pytest starts. KOVANE_SIM
names the quorvex-sim program (ctest sets it); without it the tree's Linux
build is used.
"""
import os
import subprocess
import sys
import tempfile
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))


def sim_program():
    return os.environ.get("KOVANE_SIM") or os.path.join(HERE, os.pardir, os.pardir, "build", "linux", "bin",
                                                        "quorvex-sim")


class Sim:
    """One quorvex-sim process; its ports are read from its first line."""

    def __init__(self, *options):
        self.output = tempfile.NamedTemporaryFile(mode="w+", prefix="quorvex-sim-", suffix=".out")
        self.process = subprocess.Popen(
            [sim_program(), "--query-port", "0", "--command-port", "0", "--lifetime", "600", *options],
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
        self.query_port = int(words[2])
        self.command_port = int(words[4])

    def client_options(self):
        return {"port_query_port": self.query_port, "direct_command_port": self.command_port}

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def stop(self):
        self.kill()
        self.output.close()


@pytest.fixture
def start_sim():
    """start_sim(*options) starts a quorvex-sim; all are stopped after the test."""
    started = []

    def start(*options):
        sim = Sim(*options)
        started.append(sim)
        return sim

    yield start
    for sim in started:
        sim.stop()


@pytest.fixture
def sim(start_sim):
    return start_sim()

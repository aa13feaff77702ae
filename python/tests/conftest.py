"""quorvex-sim for the package's tests, on ports the system hands out.

The tests use the package of this tree, wherever pytest starts. KOVANE_SIM
names the quorvex-sim program (ctest sets it); without it the tree's Linux
build is used.
"""
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "tests", "support"))

from quorvexsim import QuorvexSim  # noqa: E402


def sim_program():
    return os.environ.get("KOVANE_SIM") or os.path.join(HERE, os.pardir, os.pardir, "build", "linux", "bin",
                                                        "quorvex-sim")


class Sim(QuorvexSim):
    """One quorvex-sim process for a test, ended by itself should the test die first."""

    def __init__(self, *options):
        super().__init__(sim_program(), "--lifetime", "600", *options)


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

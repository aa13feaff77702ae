"""What the Python benches share: the kovane package and library of a build,
and quorvex-sim started on free ports."""
import os
import statistics
import sys

TREE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
sys.path.insert(0, os.path.join(TREE, "tests", "support"))

from quorvexsim import QuorvexSim  # noqa: E402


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

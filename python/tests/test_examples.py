"""The two examples as a user runs them, against quorvex-sim."""
import os
import subprocess
import sys

PACKAGE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
EXAMPLES = os.path.join(PACKAGE_ROOT, "examples")


def run(sim, script, *arguments, **environment):
    ports = ["--query-port", str(sim.query_port), "--command-port", str(sim.command_port)]
    # The package as the tests use it: from this tree, unless one is installed.
    path = os.pathsep.join(filter(None, [PACKAGE_ROOT, os.environ.get("PYTHONPATH")]))
    environment = {"PYTHONPATH": path, **environment}
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, script), *arguments, *ports],
                          capture_output=True, text=True, timeout=120, env={**os.environ, **environment})


def test_records_per_second_prints_every_kind_each_second(sim):
    result = run(sim, "records_per_second.py", "localhost", "2")
    assert result.returncode == 0, result.stderr
    lines = [line for line in result.stdout.splitlines() if line.lstrip().startswith("SE ")]
    assert len(lines) == 2, result.stdout
    for line in lines:
        words = line.split()
        counts = dict(zip(words[0::2], words[1::2]))
        assert set(counts) == {"SE", "ST", "TT", "CSC", "EV", "VT"}, line
        assert all(int(n) > 0 for n in counts.values()), line


def test_plot_csc_saves_a_png_without_a_display(sim, tmp_path):
    png = tmp_path / "csc.png"
    result = run(sim, "plot_csc.py", "localhost", "--seconds", "1", "--png", str(png), DISPLAY="")
    assert result.returncode == 0, result.stderr
    assert "samples of CSC1 saved" in result.stdout
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

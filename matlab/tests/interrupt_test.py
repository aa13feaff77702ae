#!/usr/bin/env python3
"""Ctrl-C in an interactive octave-cli driven over a pipe, as a user at the
prompt would press it, against quorvex-sim:

 - a long wait for records ends at SIGINT, the prompt comes back and the
   session goes on;
 - SIGINTs at random moments of a loop of CSC pulls: the prompt comes back
   each time, and the records pulled are in order per object with none
   twice. Any missing are printed, not failed: a SIGINT that lands after a
   pull has handed its batch on and before the caller's assignment (the
   last microseconds of the method) unwinds that assignment, and nothing a
   method does can tell that apart from a return;
 - SIGINTs between a pull's take and its hand-over (the gateway's
   holdAfterTake) lose nothing: the batch comes with the next pull. Once the
   VT object is closed and its queue drained, the VT records pulled are
   every record the stream delivered, none dropped from the queue, with
   sequence numbers from 0, no gap and none twice.

KOVANE_SIM, KOVANE_MEX_DIR and KOVANE_OCTAVE name quorvex-sim, the folder of
kovane_mex.mex and octave-cli (ctest sets them; otherwise the tree's Linux
build and octave-cli on the PATH). Prints each check and "N passed, M failed".
"""
import os
import queue
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
sys.path.insert(0, os.path.join(TREE, "tests", "support"))

from quorvexsim import QuorvexSim  # noqa: E402

PROMPT = "@@PROMPT@@"


class Octave:
    """An interactive octave-cli on a pipe; its prompt marks a finished line."""

    def __init__(self, program, cwd):
        self.process = subprocess.Popen(
            [program, "--interactive", "--no-line-editing", "-q", "-H", "--no-window-system"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=cwd, bufsize=0,
            start_new_session=True)  # our own Ctrl-C stays ours
        self.lines = queue.Queue()
        self.text = ""
        threading.Thread(target=self._read, daemon=True).start()
        self.run(f"PS1('{PROMPT}'); more off;")

    def _read(self):
        while True:
            data = os.read(self.process.stdout.fileno(), 65536)
            if not data:
                self.lines.put(None)
                return
            self.lines.put((time.monotonic(), data.decode(errors="replace")))

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def wait_prompt(self, timeout):
        """(when the prompt came back, the output before it), or (None, output so far)."""
        end = time.monotonic() + timeout
        while PROMPT not in self.text:
            try:
                item = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                return None, self.text
            if item is None:
                return None, self.text
            when, data = item
            self.text += data
            if PROMPT in self.text:
                output, _, self.text = self.text.partition(PROMPT)
                return when, output
        output, _, self.text = self.text.partition(PROMPT)
        return time.monotonic(), output

    def run(self, line, timeout=60):
        self.send(line)
        when, output = self.wait_prompt(timeout)
        if when is None:
            raise RuntimeError(f"no prompt after {line!r}: {output}")
        return output

    def interrupt(self, line, after):
        """Sends line, SIGINT after seconds; (seconds from SIGINT to the prompt or None, output)."""
        self.send(line)
        time.sleep(after)
        sent = time.monotonic()
        os.kill(self.process.pid, signal.SIGINT)
        when, output = self.wait_prompt(30)
        return (None if when is None else when - sent), output

    def close(self):
        try:
            self.send("exit(0)")
            return self.process.wait(30)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            return self.process.wait()


def count(octave, cell, kind):
    """Per object (by its source index at bytes 8..11, or 2..3 for VT) the records in the cell's
    matrices: how many, the first and last sequence number (bytes 12..15), and how many steps of
    the sequence in pull order were not forward (none twice, none out of order); and the kind's
    delivered, not queued and queued counts."""
    source = "double(typecast(reshape(kept(3:4, :), [], 1), 'uint16'))" if kind == "VT" else \
        "double(typecast(reshape(kept(9:12, :), [], 1), 'int32'))"
    output = octave.run(
        f"kept = [{cell}{{:}}]; index = {source}; "
        "sequence = double(typecast(reshape(kept(13:16, :), [], 1), 'uint32')); "
        "for i = unique(index)', s = sequence(index == i); "
        "printf('OBJECT %d records %d first %d last %d steps %d\\n', i, numel(s), min(s), max(s), "
        f"sum(diff(s) <= 0)); end; h = c.health('{kind}'); "
        "printf('DELIVERED %d NOTQUEUED %d QUEUED %d\\n', h.recordsDelivered, h.recordsNotQueued, "
        "h.recordsQueued);")
    objects, figures = {}, {}
    for line in output.splitlines():
        words = line.split()
        if words and words[0] == "OBJECT":
            objects[int(words[1])] = {key: int(value) for key, value in zip(words[2::2], words[3::2])}
        if words and words[0] == "DELIVERED":
            figures = {key: int(value) for key, value in zip(words[0::2], words[1::2])}
    return objects, figures


def describe(objects, figures):
    return (f"{figures.get('DELIVERED')} delivered, {figures.get('NOTQUEUED')} not queued; pulled "
            f"{sum(o['records'] for o in objects.values())}: "
            + ", ".join(f"object {i}: {o['records']} records, sequence {o['first']} to {o['last']}, "
                        f"{o['steps']} out of order or twice" for i, o in sorted(objects.items())))


def main():
    sim_program = os.environ.get("KOVANE_SIM") or os.path.join(TREE, "build", "linux", "bin", "quorvex-sim")
    mex_dir = os.environ.get("KOVANE_MEX_DIR") or os.path.join(TREE, "build", "linux", "matlab")
    octave_program = os.environ.get("KOVANE_OCTAVE") or "octave-cli"
    checks = []

    def check(name, ok, detail=""):
        checks.append(ok)
        print(f"{'ok  ' if ok else 'FAIL'} {name}{': ' + detail if detail else ''}", flush=True)

    sim = QuorvexSim(sim_program, "--lifetime", "600", "--stream-rate", "CSC=3000", "--stream-rate", "VT=3000")
    with tempfile.TemporaryDirectory() as cwd:  # Octave killed by a hang-up writes its workspace there
        octave = Octave(octave_program, cwd)
        try:
            octave.run(f"addpath('{os.path.join(TREE, 'matlab')}', '{mex_dir}'); "
                       f"c = kovane.Client('localhost', 'QueryPort', {sim.query_port}, "
                       f"'CommandPort', {sim.command_port}); c.enablePull('TT', 10); R = {{}}; V = {{}};")

            # A long wait for records that will not come.
            delays = []
            for _ in range(5):
                delay, output = octave.interrupt("c.pull('TT', 10, 60); disp('LINE-COMPLETED')", random.uniform(0.2, 0.6))
                delays.append(delay)
                alive = octave.run("disp('ALIVE')")
                check("SIGINT ends a 60 s wait for records", delay is not None and "LINE-COMPLETED" not in output
                      and "ALIVE" in alive, f"prompt back {delay * 1000:.0f} ms after SIGINT" if delay else output)

            # SIGINTs at random moments of a loop of pulls.
            octave.run("c.open('CSC1'); c.open('CSC2');")
            for _ in range(20):
                delay, output = octave.interrupt("while true, R{end + 1} = c.pull('CSC', 500, 5); end",
                                                 random.uniform(0.05, 0.5))
                delays.append(delay)
                alive = octave.run("disp('ALIVE')")
                check("SIGINT ends a loop of pulls", delay is not None and "ALIVE" in alive,
                      f"prompt back {delay * 1000:.0f} ms after SIGINT" if delay else output)
            octave.run("c.close('CSC1'); c.close('CSC2'); "
                       "while true, r = c.pull('CSC', 2000, 1); if isempty(r), break; end, R{end + 1} = r; end")
            objects, figures = count(octave, "R", "CSC")
            in_order = all(o["steps"] == 0 for o in objects.values())
            missing = sum(o["last"] + 1 - o["records"] for o in objects.values())
            check("records pulled around random SIGINTs are in order, none twice, none dropped from the queue",
                  set(objects) == {0, 1} and in_order and figures.get("NOTQUEUED") == 0,
                  describe(objects, figures) + f"; {missing} missing")

            # SIGINTs between a pull's take and its hand-over: the batch must come with the next pull.
            octave.run("c.open('VT1');")
            for _ in range(3):
                # First a pull that gives any batch still held, so the next one takes anew.
                octave.run("V{end + 1} = c.pull('VT', 500, 5); kovane_mex('holdAfterTake', 1500); before = numel(V);")
                delay, output = octave.interrupt("V{end + 1} = c.pull('VT', 500, 5); disp('LINE-COMPLETED')", 0.4)
                # The held batch comes with the next pull, which takes nothing new and so does not hold.
                after = octave.run("kovane_mex('holdAfterTake', 0); printf('APPENDED %d\\n', numel(V) - before); "
                                   "V{end + 1} = c.pull('VT', 500, 5); printf('NEXT %d\\n', size(V{end}, 2));")
                check("SIGINT after a take: the pull does not hand its records on", delay is not None
                      and "LINE-COMPLETED" not in output and "APPENDED 0" in after and "NEXT 0" not in after,
                      f"{output.strip()} {' '.join(after.split())}")
            octave.run("c.close('VT1'); "
                       "while true, r = c.pull('VT', 2000, 1); if isempty(r), break; end, V{end + 1} = r; end")
            objects, figures = count(octave, "V", "VT")
            total = sum(o["records"] for o in objects.values())
            whole = all(o["first"] == 0 and o["last"] == o["records"] - 1 and o["steps"] == 0
                        for o in objects.values())
            check("every VT record delivered around SIGINTs after a take was pulled once, by sequence number",
                  set(objects) == {0} and whole and figures.get("DELIVERED") == total
                  and figures.get("NOTQUEUED") == 0 and figures.get("QUEUED") == 0, describe(objects, figures))
            measured = [d for d in delays[:25] if d is not None]
            if measured:
                print(f"prompt back after SIGINT (waits and loops of pulls): median "
                      f"{statistics.median(measured) * 1000:.0f} ms, max {max(measured) * 1000:.0f} ms "
                      f"over {len(measured)}")
            octave.run("delete(c); clear c;")
        finally:
            code = octave.close()
            sim.stop()
    check("octave-cli exits with 0", code == 0, f"exit code {code}")
    failed = checks.count(False)
    print(f"{len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

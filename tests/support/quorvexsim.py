"""quorvex-sim started on ports the system hands out, for the Python tests and
benches: its ports are read from the banner it prints once it listens."""
import subprocess
import tempfile
import time


class QuorvexSim:
    """One quorvex-sim process, program with its options."""

    def __init__(self, program, *options):
        self.output = tempfile.NamedTemporaryFile(mode="w+", prefix="quorvex-sim-", suffix=".out")
        self.process = subprocess.Popen([program, "--query-port", "0", "--command-port", "0", *options],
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
        """The ports as a kovane.Client takes them."""
        return {"port_query_port": self.query_port, "direct_command_port": self.command_port}

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def stop(self):
        self.kill()
        self.output.close()

"""quorvex-sim started on ports the system hands out, for the Python tests and
benches: its ports are read from the banner it prints once it listens. And
the bytes of the records it streams, as tools/quorvex-sim/StreamRecords.h
lays them out, so that a test can check every one."""
import functools
import math
import subprocess
import tempfile
import time

import numpy as np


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


# --- The records' bytes ---------------------------------------------------

SEQUENCE_AT, INDEX_AT, CLOCK_AT = 12, 16, 20
CSC_SAMPLES_AT, SPIKE_SAMPLES_AT = 28, 48
CSC_RECORD_SAMPLES, SPIKE_SAMPLES = 508, 32
SOURCE_FIELDS = {"SE": (8, 4), "ST": (8, 4), "TT": (8, 4), "CSC": (8, 4), "VT": (2, 2)}
SPIKE_SHAPE = np.array([0, -20, -60, -150, -400, -1000, -2000, -2900, -3000, -2400, -1400, -500, 200, 700, 1000,
                        1100, 1050, 950, 820, 690, 560, 440, 340, 250, 180, 120, 80, 50, 30, 15, 5, 0], dtype=np.int64)
CSC_CLASSES, SINE_PERIOD_UNITS, SINE_AMPLITUDE = 8, (8, 10, 12, 14, 16, 18, 20, 24), 6000
SPIKE_SPACING, PHASE_STEP = 6000, 12347
_M32 = np.uint64(0xFFFFFFFF)


def _u64(x):
    return np.asarray(x, dtype=np.uint64) & _M32


def _mix(x):
    """The simulator's 32-bit mix, over arrays."""
    x = _u64(x)
    x ^= x >> np.uint64(16)
    x = (x * np.uint64(0x7feb352d)) & _M32
    x ^= x >> np.uint64(15)
    x = (x * np.uint64(0x846ca68b)) & _M32
    x ^= x >> np.uint64(16)
    return x


def _triangle(h):
    return (h & np.uint64(0xFF)).astype(np.int64) + ((h >> np.uint64(8)) & np.uint64(0xFF)).astype(np.int64) - 255


@functools.lru_cache(maxsize=None)
def csc_signal(q):
    """A CSC class's signal, its first record's worth again after its end."""
    period = 127 * SINE_PERIOD_UNITS[q]
    unit = CSC_RECORD_SAMPLES * period // math.gcd(CSC_RECORD_SAMPLES, period)
    length = -(-32768 // unit) * unit
    t = np.arange(length, dtype=np.int64)
    half = period // 2
    x = t % period % half
    arch = x * (half - x)
    sine = 16 * SINE_AMPLITUDE * arch // (5 * half * half - 4 * arch)
    value = np.where(t % period >= half, -sine, sine) + 2 * _triangle(_mix((q << 24) | t))
    for j in range(length // SPIKE_SPACING):
        start = j * SPIKE_SPACING + int(_mix(0x80000000 | (q << 24) | j)) % (SPIKE_SPACING - SPIKE_SAMPLES)
        value[start:start + SPIKE_SAMPLES] += 2 * SPIKE_SHAPE
    return np.concatenate([value, value[:CSC_RECORD_SAMPLES]]).astype("<i2")


def expected_records(kind_name, record_size, index, sequence):
    """What quorvex-sim writes for these objects' records of these sequence
    numbers: the records' bytes, and which of them it fixes (all but the
    clock's)."""
    index = np.asarray(index, dtype=np.int64)
    sequence = np.asarray(sequence, dtype=np.int64)
    n = len(index)
    spike = kind_name in ("SE", "ST", "TT")
    samples_at = CSC_SAMPLES_AT if kind_name == "CSC" else SPIKE_SAMPLES_AT if spike else record_size
    out = np.empty((n, record_size), dtype=np.uint8)
    out[:, :samples_at] = (sequence[:, None] + np.arange(samples_at)[None, :]) % 256
    if kind_name == "CSC":
        for q in range(CSC_CLASSES):
            rows = np.flatnonzero(index % CSC_CLASSES == q)
            if not len(rows):
                continue
            signal = csc_signal(q)
            length = len(signal) - CSC_RECORD_SAMPLES
            start = (sequence[rows] * CSC_RECORD_SAMPLES + index[rows] // CSC_CLASSES * PHASE_STEP) % length
            out[rows, samples_at:] = signal[start[:, None] + np.arange(CSC_RECORD_SAMPLES)[None, :]].view(np.uint8)
    elif spike:
        channels = (record_size - SPIKE_SAMPLES_AT) // (2 * SPIKE_SAMPLES)
        base = _mix(_u64(index) * np.uint64(0x9E3779B1) + _u64(sequence))[:, None, None]
        ch = np.arange(channels, dtype=np.uint64)[None, None, :]
        k = np.arange(SPIKE_SAMPLES, dtype=np.uint64)[None, :, None]
        height = 32 + (_mix(base + _u64(ch * np.uint64(0x85EBCA6B))) % np.uint64(65)).astype(np.int64)
        noise = _triangle(_mix(base + _u64((ch * np.uint64(SPIKE_SAMPLES) + k + np.uint64(1)) *
                                           np.uint64(0xC2B2AE35)))) >> 1
        value = ((SPIKE_SHAPE[None, :, None] * height) >> 6) + noise  # samples k, channel by channel
        out[:, samples_at:] = value.astype("<i2").reshape(n, -1).view(np.uint8)
    if kind_name in SOURCE_FIELDS:
        at, width = SOURCE_FIELDS[kind_name]
        out[:, at:at + width] = (index % (1 << (8 * width))).astype("<u4").view(np.uint8).reshape(n, 4)[:, :width]
    out[:, SEQUENCE_AT:SEQUENCE_AT + 4] = sequence.astype("<u4").view(np.uint8).reshape(n, 4)
    out[:, INDEX_AT:INDEX_AT + 4] = index.astype("<u4").view(np.uint8).reshape(n, 4)
    known = np.ones(record_size, dtype=bool)
    known[CLOCK_AT:CLOCK_AT + 8] = False
    return out, known

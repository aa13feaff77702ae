"""Records pulled into NumPy arrays, the callbacks beside them, and the exact
count of records a full queue could not keep."""
import threading
import time
import warnings

import numpy as np
import pytest

from kovane import Client, Kind, KovaneConnectionError, KovaneError, RecordsNotQueuedWarning
from quorvexsim import expected_records

# The object each source index names, per kind, for quorvex-sim's default
# objects: the spike kinds count through all spike objects together.
SOURCE_NAMES = {
    Kind.SE: ["SE1", "SE2", "ST1", "TT1"], Kind.ST: ["SE1", "SE2", "ST1", "TT1"],
    Kind.TT: ["SE1", "SE2", "ST1", "TT1"], Kind.CSC: ["CSC1", "CSC2"], Kind.EV: ["Events"], Kind.VT: ["VT1"],
}


def fields(records):
    """Each record's sequence number and object index, as quorvex-sim writes them."""
    raw = records["record"]
    sequence = raw[:, 12:16].copy().view("<u4").ravel()
    index = raw[:, 16:20].copy().view("<u4").ravel()
    return sequence, index


def test_every_kind_pulls_whole_records_named_and_in_order(sim):
    with Client("localhost", **sim.client_options()) as client:
        for name, data_type in client.objects():
            client.open_stream(name, data_type)
        for kind in Kind:
            taken = []
            deadline = time.monotonic() + 30
            while sum(len(r) for r in taken) < 40 and time.monotonic() < deadline:
                taken.append(client.pull(kind, 16, timeout=1.0))
            records = np.concatenate(taken)
            assert len(records) >= 40, kind
            assert records.dtype.names == ("record", "name")
            assert records["record"].shape[1] == kind.record_size
            sequence, index = fields(records)
            names = np.array(SOURCE_NAMES[kind])
            assert (records["name"] == names[index]).all(), kind
            for i in np.unique(index):
                steps = np.diff(sequence[index == i].astype(np.int64))
                assert (steps == 1).all(), (kind, i)
            # Every byte but the clock's, the samples of CSC and spikes among them.
            want, fixed = expected_records(kind.name, kind.record_size, index, sequence)
            assert (records["record"][:, fixed] == want[:, fixed]).all(), kind
            assert taken[-1].not_queued == 0
            health = client.health(kind)
            assert health.connected and health.records_not_queued == 0 and health.connections_refused == 0
            assert health.records_delivered >= len(records)
            assert health.queue_capacity == 32 * 1024 * 1024 // kind.record_size


def test_callbacks_get_each_record_and_its_name_on_the_streams_thread(sim):
    got = []
    done = threading.Event()

    def on_record(record, name):
        got.append((record, name, threading.current_thread() is threading.main_thread()))
        if len(got) >= 20:
            done.set()

    with Client("localhost", **sim.client_options()) as client:
        client.set_callback("VT", on_record)
        client.open_stream("VT1")
        assert done.wait(30)
        client.set_callback("VT", None)
        with pytest.raises(KovaneError, match="no pull queue"):
            client.pull("VT")  # a kind with a callback has no queue
    record, name, on_main = got[0]
    assert record.dtype == np.uint8 and record.shape == (1828,)
    assert name == "VT1" and not on_main


def test_an_empty_queue_waits_and_gives_an_empty_array(sim):
    with Client("localhost", **sim.client_options()) as client:
        client.enable_pull(Kind.TT, 100)
        with pytest.raises(KovaneError, match="has a queue already"):
            client.enable_pull(Kind.TT, 100)
        with pytest.raises(KovaneError, match="no pull queue"):
            client.pull(Kind.SE)
        records = client.pull(Kind.TT, 10, timeout=0.05)
        assert len(records) == 0 and records.not_queued == 0


def test_a_slow_consumer_is_told_exactly_how_many_records_it_lost(start_sim):
    # The SE stream ends after exactly this many records, so what the server
    # sent is known to the record.
    sent = 600
    sim = start_sim("--stream-rate", "SE=2000", "--fault", f"stream-reset={sent}@SE")
    with Client("localhost", **sim.client_options()) as client:
        client.enable_pull(Kind.SE, 40)
        client.open_stream("SE1")
        client.open_stream("SE2")
        taken = []
        with warnings.catch_warnings(record=True) as told:
            warnings.simplefilter("always")
            with pytest.raises(KovaneConnectionError, match="data connection has ended"):
                while True:
                    taken.append(client.pull(Kind.SE, 5, timeout=1.0))
                    time.sleep(0.02)  # far slower than 2000 records a second
        records = np.concatenate(taken)
        not_queued = taken[-1].not_queued
        health = client.health(Kind.SE)
        assert health.records_delivered == sent
        assert not_queued > 0 and health.records_not_queued == not_queued
        assert len(records) + not_queued == sent
        assert any(issubclass(w.category, RecordsNotQueuedWarning) for w in told)
        # What was kept is in order, whole and named; the gaps are drops.
        sequence, index = fields(records)
        assert set(records["name"]) <= {"SE1", "SE2"}
        gaps = 0
        for i in (0, 1):
            own = sequence[index == i].astype(np.int64)
            assert (np.diff(own) > 0).all()
            gaps += int((np.diff(own) - 1).sum()) + int(own[0])
        assert gaps <= not_queued


def test_names_longer_than_the_name_field_widen_it(start_sim):
    long_name = "a_channel_name_of_forty_characters_12345"
    sim = start_sim("--objects", f"CSC1:CscAcqEnt,{long_name}:CscAcqEnt")
    with Client("localhost", **sim.client_options()) as client:
        client.open_stream("CSC1")
        first = client.pull(Kind.CSC, 4, timeout=5.0)
        client.open_stream(long_name)
        names = set()
        deadline = time.monotonic() + 30
        while long_name not in names and time.monotonic() < deadline:
            records = client.pull(Kind.CSC, 64, timeout=1.0)
            names.update(records["name"])
            _, index = fields(records)
            assert (records["name"] == np.array(["CSC1", long_name])[index]).all()
        assert long_name in names
        assert first.dtype["name"].itemsize < records.dtype["name"].itemsize

"""Connecting, commands and the named requests, objects, and the exceptions a
failed connection or request raises."""
import socket

import pytest

import kovane
from kovane import Client, KovaneConnectionError, KovaneError, RequestError

SIM_OBJECTS = [("SE1", "SEScAcqEnt"), ("SE2", "SEScAcqEnt"), ("ST1", "STScAcqEnt"), ("TT1", "TTScAcqEnt"),
               ("CSC1", "CscAcqEnt"), ("CSC2", "CscAcqEnt"), ("Events", "EventAcqEnt"), ("VT1", "VTAcqEnt")]


def test_a_session_connects_answers_commands_and_requests_and_ends_with_the_block(start_sim):
    long_reply = "0 " + "x" * 10000
    sim = start_sim("--reply", f"-LongReply={long_reply}")
    client = Client("localhost", **sim.client_options())
    assert client.server_name == "Not Connected"
    with client:
        assert client.connected and client.are_we_connected()
        assert client.server_application_name == "Quorvex Simulator"
        assert client.server_ip_address == "127.0.0.1"
        assert client.command("-GetTimestamp").startswith("0 ")
        assert client.command("-LongReply") == long_reply  # longer than the first buffer
        assert client.command("-NoSuchCommand") == "-1"
        assert client.ring_buffer_size("CSC1") == (512, 4)
        assert client.sampling_frequency("CSC1") == 32000
        assert client.ad_range("CSC1") == (-32768, 32767)
        assert client.feature("CSC1", 3) == "CSC1 3"
        assert client.ring_buffer("CSC1", 16) == bytes(range(16))
        assert client.ring_buffer("CSC1") == bytes(range(64))
        client.set_application_name("pytest")
        client.log_message("from the tests", 5)
        assert client.objects() == SIM_OBJECTS
    with pytest.raises(KovaneError, match="closed"):
        client.command("-GetTimestamp")


def test_a_refused_connection_raises_a_connection_error():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]  # free once closed: nothing listens there
    client = Client("localhost", port_query_port=port, direct_command_port=port)
    with pytest.raises(KovaneConnectionError) as raised:
        client.connect()
    assert isinstance(raised.value, ConnectionError)
    assert not client.connected
    with pytest.raises(KovaneConnectionError):
        client.command("-GetTimestamp")
    client.close()


def test_a_lost_connection_raises_a_connection_error_and_a_refusal_a_request_error(start_sim):
    sim = start_sim("--reply", "-RequestSamplingFrequency=-3 0")
    with Client("localhost", **sim.client_options()) as client:
        with pytest.raises(RequestError):
            client.sampling_frequency("CSC1")
        assert client.connected  # a refusal is no lost connection
        sim.kill()
        with pytest.raises(KovaneConnectionError):
            client.command("-GetTimestamp")
        assert not client.connected
        with pytest.raises(KovaneConnectionError):
            client.sampling_frequency("CSC1")


def test_a_server_that_stops_answering_fails_the_request_after_the_time_out(start_sim):
    sim = start_sim("--fault", "silent@-GetTimestamp")
    with Client("localhost", command_timeout=0.5, **sim.client_options()) as client:
        with pytest.raises(KovaneConnectionError):
            client.command("-GetTimestamp")
        assert not client.connected


def test_streams_of_objects_the_server_did_not_list_are_refused(sim):
    with Client("localhost", **sim.client_options()) as client:
        with pytest.raises(KovaneError, match="no object"):
            client.open_stream("NoSuchObject")
        with pytest.raises(KovaneError, match="not an object and data type"):
            client.open_stream("CSC1", "VTAcqEnt")


def test_the_kinds():
    assert [k.name for k in kovane.Kind] == ["SE", "ST", "TT", "CSC", "EV", "VT"]
    assert [k.record_size for k in kovane.Kind] == [112, 176, 304, 1044, 184, 1828]
    assert kovane.Kind.of("CscAcqEnt") is kovane.Kind.CSC
    assert kovane.Kind.of("VT") is kovane.Kind.VT
    assert kovane.Kind.of(2) is kovane.Kind.TT
    with pytest.raises(ValueError):
        kovane.Kind.of("cscacqent")

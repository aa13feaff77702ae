"""The Kovane client for Python: commands, objects, and records pulled into
NumPy arrays with an exact count of the records that could not be kept."""

import ctypes
import enum
import warnings
from collections import namedtuple

import numpy as np

from ._library import StreamCallback, StreamHealthStruct, lib

PORT_QUERY_PORT = 26200
DIRECT_COMMAND_PORT = 26100
# The memory each kind's pull queue takes unless told otherwise.
DEFAULT_QUEUE_BYTES = 32 * 1024 * 1024
# The shortest name field of the arrays pull returns; longer names widen it.
_NAME_WIDTH = 16


class Kind(enum.IntEnum):
    """The six kinds of live data stream."""
    SE = 0   # single electrode spike records
    ST = 1   # stereotrode spike records
    TT = 2   # tetrode spike records
    CSC = 3  # continuously sampled channel records
    EV = 4   # event records
    VT = 5   # video tracker records

    @property
    def record_size(self):
        """The size of one record in bytes."""
        return lib.kovane_record_size(self)

    @property
    def data_type(self):
        """The server's data type of this kind's objects, e.g. "CscAcqEnt"."""
        return lib.kovane_kind_data_type(self).decode()

    @classmethod
    def of(cls, kind):
        """A Kind from a Kind, its number, its name ("CSC") or a data type ("CscAcqEnt")."""
        if isinstance(kind, str):
            if kind in cls.__members__:
                return cls[kind]
            number = lib.kovane_kind_of_data_type(kind.encode())
            if number < 0:
                raise ValueError(f"no kind of stream is called {kind!r}")
            return cls(number)
        return cls(kind)


class KovaneError(Exception):
    """A request the server or the client could not carry out."""


class KovaneConnectionError(KovaneError, ConnectionError):
    """The connection to the server was refused, is not up, or was lost."""


class RequestError(KovaneError):
    """The server answered a request with a failure status."""


class CancelledError(KovaneError):
    """A wait or a request ended by ``Client.cancel()`` or by closing the client."""


# The C interface's codes and the exceptions they raise; the words come with
# the code from the library.
_CONNECTION_CODES = {-2, -3, -4, -15, -16, -17}  # not connected, lost, timed out, connect failed, set-up, protocol
_CANCEL_CODES = {-8, -10}                         # cancelled, closed
_ARGUMENT_CODES = {-1, -11}                       # an argument, a size too large


def _error(code):
    """The exception for a code the library returned, with its own words."""
    text = lib.kovane_last_error().decode(errors="replace")
    if code in _CONNECTION_CODES:
        return KovaneConnectionError(text)
    if code in _CANCEL_CODES:
        return CancelledError(text)
    if code == -9:
        return RequestError(text)
    if code == -5:
        return MemoryError(text)
    if code in _ARGUMENT_CODES:
        return ValueError(text)
    return KovaneError(text)


def _check(result):
    """result, or the exception for a negative code."""
    if result < 0:
        raise _error(result)
    return result


class RecordsNotQueuedWarning(UserWarning):
    """Records of a kind found its pull queue full and were dropped."""


StreamHealth = namedtuple("StreamHealth", [
    "connected",           # the server's data connection of this stream is up
    "records_delivered",   # records handed on to a callback or the queue
    "records_rejected",    # dropped: their source field named no object
    "bytes_received",      # on the data connection
    "records_not_queued",  # dropped: the queue was full
    "records_queued",      # waiting in the queue now
    "queue_capacity",      # records; 0 without a queue
    "connections_refused", # connections to the stream's port not from the server's host, closed at once
    "last_receive_time",   # of the latest record, in seconds of the client's clock (kovane.now()); 0 before any
])


class Records(np.ndarray):
    """The records one pull took: a structured array with the fields
    ``record`` (the record's bytes, exactly as the server sent them) and
    ``name`` (its object's name). ``not_queued`` is the number of records of
    the kind that found the queue full, since the queue was made; ``kind``
    says which kind."""

    def __array_finalize__(self, obj):
        self.kind = getattr(obj, "kind", None)
        self.not_queued = getattr(obj, "not_queued", 0)


def _text(value):
    return value.encode() if isinstance(value, str) else bytes(value)


class Client:
    """One connection to the acquisition server, with its six live streams.

    >>> with Client("localhost") as client:
    ...     for name, data_type in client.objects():
    ...         client.open_stream(name, data_type)
    ...     records = client.pull("CSC", 1000, timeout=1.0)

    Records reach Python in either of two ways, chosen per kind: a callback
    (``set_callback``), called on the stream's own thread; or a queue that the
    stream's thread fills and ``pull`` empties into NumPy arrays. A full
    queue never overwrites: what it could not keep is counted, and the count
    comes back with every pull (``Records.not_queued``), in ``health()``, and
    as a ``RecordsNotQueuedWarning`` when it grows.

    Requests go one at a time; use a client from one thread, or guard it.
    """

    def __init__(self, server="localhost", *, use_next_available_port=True, port_query_port=PORT_QUERY_PORT,
                 direct_command_port=DIRECT_COMMAND_PORT, command_timeout=None, log_file=None):
        self.server = server
        self.use_next_available_port = use_next_available_port
        self._handle = lib.kovane_create_on_ports(port_query_port, direct_command_port)
        if not self._handle:
            raise MemoryError("kovane: no client could be made")
        if command_timeout is not None:
            _check(lib.kovane_set_command_timeout(self._handle, int(command_timeout * 1000)))
        if log_file is not None:
            _check(lib.kovane_open_log_file(self._handle, _text(str(log_file))))
        self._objects = None
        self._callbacks = {}
        # Every callback ever registered: a stream's thread may still be in
        # one that was just replaced, so none is freed before the client.
        self._registered = []
        self._pulling = set()
        self._names = np.empty(0, dtype=f"U{_NAME_WIDTH}")
        self._not_queued = {}

    # --- the handle ---------------------------------------------------------

    def _live(self):
        if not self._handle:
            raise KovaneError("the client is closed")
        return self._handle

    def close(self):
        """Disconnects and frees the client; the client is then unusable."""
        if self._handle:
            lib.kovane_destroy(self._handle)
            self._handle = None
            self._callbacks.clear()
            self._registered.clear()

    def __enter__(self):
        if not self.connected:
            self.connect()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    # --- the connection -----------------------------------------------------

    def connect(self):
        """Connects and sets up the six streams; KovaneConnectionError when the
        server cannot be reached or the streams cannot be set up."""
        handle = self._live()
        result = lib.kovane_connect(handle, _text(self.server), 1 if self.use_next_available_port else 0)
        if result == -16:  # the streams could not be set up: the connection goes too
            error = _error(result)
            lib.kovane_disconnect(handle)
            raise error
        _check(result)
        return self

    def disconnect(self):
        """Ends the connection; False when none was up."""
        result = lib.kovane_disconnect(self._live())
        if result == -2:
            return False
        _check(result)
        return True

    def cancel(self):
        """Ends every pull waiting now and a request under way (which closes
        the connection), from any thread."""
        _check(lib.kovane_cancel(self._live()))

    @property
    def connected(self):
        """Whether the command connection is up, without asking the server."""
        return bool(self._handle) and bool(lib.kovane_is_connected(self._handle))

    def are_we_connected(self):
        """Whether the server answers a request now (one exchange)."""
        return lib.kovane_are_we_connected(self._live()) == 0

    # --- commands and requests ----------------------------------------------

    def command(self, text):
        """Sends a command ("-GetTimestamp") and returns the server's text reply."""
        handle = self._live()
        buffer = ctypes.create_string_buffer(4096)
        length = ctypes.c_size_t()
        _check(lib.kovane_send_command(handle, _text(text), buffer, len(buffer), ctypes.byref(length)))
        if length.value >= len(buffer):
            buffer = ctypes.create_string_buffer(length.value + 1)
            lib.kovane_last_reply(handle, buffer, len(buffer))
        return buffer.value.decode(errors="replace")

    def set_application_name(self, name):
        _check(lib.kovane_set_application_name(self._live(), _text(name)))

    def log_message(self, text, number=0):
        _check(lib.kovane_log_message(self._live(), _text(text), int(number)))

    def _two_integers(self, function, name):
        first, second = ctypes.c_int(), ctypes.c_int()
        _check(function(self._live(), _text(name), ctypes.byref(first), ctypes.byref(second)))
        return first.value, second.value

    def ring_buffer_size(self, name):
        return self._two_integers(lib.kovane_request_ring_buffer_size, name)

    def ad_range(self, name):
        return self._two_integers(lib.kovane_request_ad_range, name)

    def sampling_frequency(self, name):
        value = ctypes.c_int()
        _check(lib.kovane_request_sampling_frequency(self._live(), _text(name), ctypes.byref(value)))
        return value.value

    def feature(self, name, number):
        buffer = ctypes.create_string_buffer(4096)
        length = ctypes.c_size_t()
        _check(lib.kovane_request_feature(self._live(), _text(name), int(number), buffer, len(buffer),
                                          ctypes.byref(length)))
        if length.value >= len(buffer):
            raise KovaneError(f"-RequestFeature: a result of {length.value} bytes")
        return buffer.value.decode(errors="replace")

    def ring_buffer(self, name, size=65536):
        """The reply's bytes, cut to size."""
        buffer = (ctypes.c_ubyte * size)()
        copied = ctypes.c_int()
        _check(lib.kovane_request_ring_buffer(self._live(), _text(name), buffer, size, ctypes.byref(copied)))
        return bytes(buffer[:copied.value])

    def _connection_text(self, function):
        size = function(self._live(), None, 0)
        buffer = ctypes.create_string_buffer(size + 1)
        function(self._handle, buffer, len(buffer))
        return buffer.value.decode(errors="replace")

    @property
    def server_name(self):
        return self._connection_text(lib.kovane_get_server_name)

    @property
    def server_ip_address(self):
        return self._connection_text(lib.kovane_get_server_ip_address)

    @property
    def server_application_name(self):
        return self._connection_text(lib.kovane_get_server_application_name)

    # --- objects and streams ------------------------------------------------

    def objects(self):
        """The server's objects as (name, data type) pairs, asked anew."""
        handle = self._live()
        count = _check(lib.kovane_get_objects_and_types(handle))
        self._objects = [(lib.kovane_object_name(handle, i).decode(), lib.kovane_object_type(handle, i).decode())
                         for i in range(count)]
        return list(self._objects)

    def _data_type_of(self, name):
        if self._objects is None:
            self.objects()
        for object_name, data_type in self._objects:
            if object_name == name:
                return data_type
        raise KovaneError(f"the server has no object {name!r}")

    def open_stream(self, name, data_type=None):
        """Starts the records of one object. Unless its kind has a callback,
        its records go to the kind's pull queue, made now if there is none."""
        if self._objects is None:
            self.objects()  # the server opens only objects of a list it gave
        data_type = data_type or self._data_type_of(name)
        number = lib.kovane_kind_of_data_type(_text(data_type))
        if number >= 0 and Kind(number) not in self._callbacks and Kind(number) not in self._pulling:
            kind = Kind(number)
            self.enable_pull(kind, max(64, DEFAULT_QUEUE_BYTES // kind.record_size))
        return _check(lib.kovane_open_stream(self._live(), _text(name), _text(data_type)))

    def close_stream(self, name, data_type=None):
        """Counts one open of the object down; True when this close stopped
        its records (it balanced the last open)."""
        data_type = data_type or self._data_type_of(name)
        return _check(lib.kovane_close_stream(self._live(), _text(name), _text(data_type))) == 0

    # --- callbacks ----------------------------------------------------------

    def set_callback(self, kind, function):
        """Calls function(record, name) for every record of the kind, on the
        stream's own thread: record is a NumPy array of the record's bytes
        (the callback's own copy), name its object's name. None switches the
        callback off. Callbacks of different kinds may run at the same time."""
        kind = Kind.of(kind)
        if function is None:
            _check(lib.kovane_set_callback(self._live(), kind, StreamCallback(), None))
            self._callbacks.pop(kind, None)
            return
        size = kind.record_size

        def trampoline(_context, record, _count, name):
            function(np.frombuffer(ctypes.string_at(record, size), dtype=np.uint8), name.decode(errors="replace"))

        callback = StreamCallback(trampoline)
        # The closure carries everything; the context is not needed.
        _check(lib.kovane_set_callback(self._live(), kind, callback, None))
        self._callbacks[kind] = callback
        self._registered.append(callback)

    # --- pull delivery ------------------------------------------------------

    def enable_pull(self, kind, capacity):
        """Gives the kind a queue of capacity records (once per kind)."""
        kind = Kind.of(kind)
        _check(lib.kovane_enable_pull(self._live(), kind, int(capacity)))
        self._pulling.add(kind)
        self._not_queued[kind] = 0

    def _names_of(self, ids):
        """The names of record name ids as a NumPy array of str."""
        top = int(ids.max()) + 1 if ids.size else 0
        if top > len(self._names):
            known = [str(name) for name in self._names]
            for i in range(len(known), top):
                name = lib.kovane_record_name(self._handle, i)
                known.append(name.decode(errors="replace") if name is not None else "")
            width = max([_NAME_WIDTH] + [len(name) for name in known])
            self._names = np.array(known, dtype=f"U{width}")
        return self._names[ids]

    def pull(self, kind, max=1024, timeout=1.0):
        """Takes up to max records of the kind from its queue, oldest first,
        waiting up to timeout seconds for the first when there is none.

        Returns a Records array (fields ``record`` and ``name``), empty when
        none came in time. Raises KovaneConnectionError when the queue is
        empty and the stream can bring no more: the client is not connected,
        or the stream's data connection went down after it had received."""
        kind = Kind.of(kind)
        handle = self._live()
        if max < 1:
            raise ValueError("pull takes at least one record at a time")
        if kind not in self._pulling:
            raise KovaneError(f"{kind.name} has no pull queue: open one of its objects or call enable_pull first")
        size = kind.record_size
        ids = np.empty(max, dtype=np.int32)
        # The records go straight into the array returned, one item apart.
        dtype = np.dtype([("record", np.uint8, (size,)), ("name", self._names.dtype)])
        # Made as bytes and viewed: NumPy fills a new array with a text field
        # item by item, which would cost more than the pull itself.
        out = np.empty(max * dtype.itemsize, dtype=np.uint8).view(dtype)
        not_queued = ctypes.c_uint64()
        n = lib.kovane_pull_records(handle, kind, out.ctypes.data, int(max), int(timeout * 1000), dtype.itemsize,
                                    ids.ctypes.data, None, ctypes.byref(not_queued))
        if n < 0:
            raise _error(n)
        names = self._names_of(ids[:n])
        if names.dtype != dtype["name"]:
            # A longer name than any before: a wider name field.
            wider_dtype = np.dtype([("record", np.uint8, (size,)), ("name", names.dtype)])
            wider = np.empty(n * wider_dtype.itemsize, dtype=np.uint8).view(wider_dtype)
            wider["record"] = out["record"][:n]
            out = wider
        elif 2 * n < max:
            out = out[:n].copy()  # not holding on to room for max records
        else:
            out = out[:n]
        out = out.view(Records)
        out["name"] = names
        out.kind = kind
        out.not_queued = not_queued.value
        if not_queued.value > self._not_queued.get(kind, 0):
            warnings.warn(RecordsNotQueuedWarning(
                f"{not_queued.value - self._not_queued.get(kind, 0)} {kind.name} records found the queue full and "
                f"were dropped ({not_queued.value} in all): pull more often or give the queue more room"),
                stacklevel=2)
            self._not_queued[kind] = not_queued.value
        return out

    # --- health -------------------------------------------------------------

    def _health(self, kind):
        figures = StreamHealthStruct()
        figures.size = ctypes.sizeof(figures)
        _check(lib.kovane_get_stream_health(self._live(), kind, ctypes.byref(figures)))
        return StreamHealth(bool(figures.connected), figures.records_delivered, figures.records_rejected,
                            figures.bytes_received, figures.records_not_queued, figures.records_queued,
                            figures.queue_capacity, figures.connections_refused, figures.last_receive_time / 1e9)

    def health(self, kind=None):
        """One kind's StreamHealth, or a dict of all six by Kind."""
        if kind is None:
            return {k: self._health(k) for k in Kind}
        return self._health(Kind.of(kind))

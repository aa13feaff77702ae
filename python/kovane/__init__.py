"""Kovane: the acquisition server's client interface for Python.

Commands and their replies, the server's objects, and the six kinds of live
data records, pulled into NumPy arrays with an exact count of any record that
could not be kept. A pure-Python package over the client's shared library
(libkovane.so or kovane.dll) through ctypes.
"""

from ._library import library_path
from .client import (
    DEFAULT_QUEUE_BYTES,
    CancelledError,
    Client,
    Kind,
    KovaneConnectionError,
    KovaneError,
    Records,
    RecordsNotQueuedWarning,
    RequestError,
    StreamHealth,
)

__version__ = "1.2.0"

__all__ = [
    "CancelledError", "Client", "Kind", "KovaneConnectionError", "KovaneError", "Records", "RecordsNotQueuedWarning",
    "RequestError", "StreamHealth", "DEFAULT_QUEUE_BYTES", "library_path",
]

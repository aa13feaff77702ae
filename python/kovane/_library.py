"""Finds and loads the Kovane shared library and declares its C functions.

The library is looked for, in this order:

1. the file named by the environment variable ``KOVANE_LIBRARY``;
2. ``libkovane.so.1`` (``kovane.dll`` on Windows) beside this package, where
   ``pip install`` from the tree and ``cmake --install`` put it.

A library of another major version than the one this package speaks is
refused at import, with the version found and where.
"""

import ctypes
import os
import sys

ENVIRONMENT_VARIABLE = "KOVANE_LIBRARY"
FILE_NAME = "kovane.dll" if sys.platform == "win32" else "libkovane.so.1"
# The major version of the C interface this package speaks.
MAJOR_VERSION = 1

c_int_p = ctypes.POINTER(ctypes.c_int)
c_size_t_p = ctypes.POINTER(ctypes.c_size_t)
c_uint64_p = ctypes.POINTER(ctypes.c_uint64)
c_int32_p = ctypes.POINTER(ctypes.c_int32)
c_int64_p = ctypes.POINTER(ctypes.c_int64)

# void (*)(void* context, const unsigned char* record, int record_count, const char* object_name)
StreamCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_ubyte), ctypes.c_int,
                                  ctypes.c_char_p)


class StreamHealthStruct(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("connected", ctypes.c_int32),
        ("records_delivered", ctypes.c_uint64),
        ("records_rejected", ctypes.c_uint64),
        ("bytes_received", ctypes.c_uint64),
        ("records_not_queued", ctypes.c_uint64),
        ("records_queued", ctypes.c_uint64),
        ("connections_refused", ctypes.c_uint64),
        ("last_receive_time", ctypes.c_int64),
        ("queue_capacity", ctypes.c_int32),
        ("reserved", ctypes.c_int32),
    ]


class ClockStruct(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("estimates", ctypes.c_int32),
        ("local_time", ctypes.c_int64),
        ("server_time", ctypes.c_int64),
        ("uncertainty", ctypes.c_double),
        ("round_trip", ctypes.c_double),
        ("drift", ctypes.c_double),
        ("drift_uncertainty", ctypes.c_double),
        ("first_local_time", ctypes.c_int64),
        ("first_server_time", ctypes.c_int64),
        ("first_uncertainty", ctypes.c_double),
        ("reserved", ctypes.c_double),
    ]


_handle = ctypes.c_void_p
_PROTOTYPES = {
    "kovane_version": (ctypes.c_int, [c_int_p, c_int_p, c_int_p]),
    "kovane_version_string": (ctypes.c_char_p, []),
    "kovane_last_error": (ctypes.c_char_p, []),
    "kovane_last_error_code": (ctypes.c_int, []),
    "kovane_error_name": (ctypes.c_char_p, [ctypes.c_int]),
    "kovane_now": (ctypes.c_int64, []),
    "kovane_kind_name": (ctypes.c_char_p, [ctypes.c_int]),
    "kovane_kind_data_type": (ctypes.c_char_p, [ctypes.c_int]),
    "kovane_record_size": (ctypes.c_int, [ctypes.c_int]),
    "kovane_kind_of_data_type": (ctypes.c_int, [ctypes.c_char_p]),
    "kovane_create": (_handle, []),
    "kovane_create_on_ports": (_handle, [ctypes.c_int, ctypes.c_int]),
    "kovane_destroy": (ctypes.c_int, [_handle]),
    "kovane_cancel": (ctypes.c_int, [_handle]),
    "kovane_connect": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_int]),
    "kovane_disconnect": (ctypes.c_int, [_handle]),
    "kovane_are_we_connected": (ctypes.c_int, [_handle]),
    "kovane_is_connected": (ctypes.c_int, [_handle]),
    "kovane_set_command_timeout": (ctypes.c_int, [_handle, ctypes.c_int]),
    "kovane_set_message_boxes": (ctypes.c_int, [_handle, ctypes.c_int]),
    "kovane_send_command": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t, c_size_t_p]),
    "kovane_last_reply": (ctypes.c_size_t, [_handle, ctypes.c_char_p, ctypes.c_size_t]),
    "kovane_set_application_name": (ctypes.c_int, [_handle, ctypes.c_char_p]),
    "kovane_set_computer_name": (ctypes.c_int, [_handle]),
    "kovane_request_ring_buffer_size": (ctypes.c_int, [_handle, ctypes.c_char_p, c_int_p, c_int_p]),
    "kovane_request_ring_buffer": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int, c_int_p]),
    "kovane_request_sampling_frequency": (ctypes.c_int, [_handle, ctypes.c_char_p, c_int_p]),
    "kovane_request_ad_range": (ctypes.c_int, [_handle, ctypes.c_char_p, c_int_p, c_int_p]),
    "kovane_request_feature": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                                              ctypes.c_size_t, c_size_t_p]),
    "kovane_log_message": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_int]),
    "kovane_get_server_name": (ctypes.c_size_t, [_handle, ctypes.c_char_p, ctypes.c_size_t]),
    "kovane_get_server_ip_address": (ctypes.c_size_t, [_handle, ctypes.c_char_p, ctypes.c_size_t]),
    "kovane_get_server_application_name": (ctypes.c_size_t, [_handle, ctypes.c_char_p, ctypes.c_size_t]),
    "kovane_get_objects_and_types": (ctypes.c_int, [_handle]),
    "kovane_object_name": (ctypes.c_char_p, [_handle, ctypes.c_int]),
    "kovane_object_type": (ctypes.c_char_p, [_handle, ctypes.c_int]),
    "kovane_open_stream": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_char_p]),
    "kovane_close_stream": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_char_p]),
    "kovane_set_callback": (ctypes.c_int, [_handle, ctypes.c_int, StreamCallback, ctypes.c_void_p]),
    "kovane_receive_time": (ctypes.c_int64, [_handle, ctypes.c_int]),
    "kovane_enable_pull": (ctypes.c_int, [_handle, ctypes.c_int, ctypes.c_int]),
    "kovane_pull_records": (ctypes.c_int, [_handle, ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, c_uint64_p]),
    "kovane_wait": (ctypes.c_int, [_handle, ctypes.c_int, ctypes.c_int]),
    "kovane_record_name": (ctypes.c_char_p, [_handle, ctypes.c_int32]),
    "kovane_get_stream_health": (ctypes.c_int, [_handle, ctypes.c_int, ctypes.POINTER(StreamHealthStruct)]),
    "kovane_estimate_clock": (ctypes.c_int, [_handle, ctypes.c_int, ctypes.POINTER(ClockStruct)]),
    "kovane_clock_to_server": (ctypes.c_int64, [ctypes.POINTER(ClockStruct), ctypes.c_int64,
                                                ctypes.POINTER(ctypes.c_double)]),
    "kovane_clock_to_local": (ctypes.c_int64, [ctypes.POINTER(ClockStruct), ctypes.c_int64,
                                               ctypes.POINTER(ctypes.c_double)]),
    "kovane_open_log_file": (ctypes.c_int, [_handle, ctypes.c_char_p]),
}


def library_path():
    """The file the library is loaded from."""
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        return named
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), FILE_NAME)


def load():
    path = library_path()
    if not os.path.isfile(path):
        raise ImportError(
            f"kovane: the shared library {FILE_NAME} is not at {path}; build it with CMake and install the "
            f"package again, or name the file in the environment variable {ENVIRONMENT_VARIABLE}")
    library = ctypes.CDLL(path)
    # Read before anything else is declared: a library of another major
    # version may lack the functions below, or take them otherwise.
    if not hasattr(library, "kovane_version"):
        raise ImportError(f"kovane: the library at {path} tells no version: it is older than this package, which "
                          f"needs version {MAJOR_VERSION}.x")
    major = ctypes.c_int()
    library.kovane_version.restype = ctypes.c_int
    library.kovane_version.argtypes = [c_int_p, c_int_p, c_int_p]
    library.kovane_version(ctypes.byref(major), None, None)
    if major.value != MAJOR_VERSION:
        library.kovane_version_string.restype = ctypes.c_char_p
        found = library.kovane_version_string().decode(errors="replace")
        raise ImportError(
            f"kovane: the library at {path} is version {found}; this package needs version {MAJOR_VERSION}.x. "
            f"Install the package that came with that library, or name a library of version {MAJOR_VERSION} in "
            f"{ENVIRONMENT_VARIABLE}")
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


lib = load()

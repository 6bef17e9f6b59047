"""The platform library libcorvelinrt.so: where it is found, its structures and entry points.

Everything here is a thin ctypes layer over the C interface of the platform: automation strings
(UTF-16 with a length prefix), variants, GUIDs, dates, the per-thread error record and object
creation. Interfaces are called through their vtables (`call`), so no C++ is needed.
"""

import codecs
import ctypes
import functools
import os
import sys
import sysconfig
import threading
import uuid
from ctypes import (
    POINTER,
    c_double,
    c_float,
    c_int8,
    c_int16,
    c_int32,
    c_int64,
    c_uint8,
    c_uint16,
    c_uint32,
    c_uint64,
    c_void_p,
)
from pathlib import Path

RUNTIME_LIBRARY = "libcorvelinrt.so"
COMPONENT_LIBRARY = "libcorvelin.so"
LIBRARY_PATH_VARIABLE = "CORVELIN_LIBRARY_PATH"

HRESULT = c_int32
CP_UTF8 = 65001

# Variant type tags.
VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8 = 0, 1, 2, 3, 4, 5
VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL = 7, 8, 9, 10, 11
VT_VARIANT, VT_UNKNOWN, VT_I1, VT_UI1, VT_UI2, VT_UI4 = 12, 13, 16, 17, 18, 19
VT_I8, VT_UI8, VT_INT, VT_UINT, VT_VOID, VT_USERDEFINED = 20, 21, 22, 23, 24, 29

DISPATCH_METHOD = 0x1
DISPATCH_PROPERTYGET = 0x2
DISPATCH_PROPERTYPUT = 0x4
DISPID_PROPERTYPUT = -3
MEMBERID_NIL = -1


class GUID(ctypes.Structure):
    _fields_ = [
        ("Data1", c_uint32),
        ("Data2", c_uint16),
        ("Data3", c_uint16),
        ("Data4", c_uint8 * 8),
    ]

    @classmethod
    def parse(cls, text):
        """A GUID from its text, with or without braces."""
        return cls.from_buffer_copy(uuid.UUID(text).bytes_le)

    def __str__(self):
        return "{%s}" % str(uuid.UUID(bytes_le=bytes(self))).upper()


IID_NULL = GUID()
IID_IUnknown = GUID.parse("00000000-0000-0000-C000-000000000046")
IID_IDispatch = GUID.parse("00020400-0000-0000-C000-000000000046")


class _VariantValue(ctypes.Union):
    _fields_ = [
        ("llVal", c_int64),
        ("lVal", c_int32),
        ("iVal", c_int16),
        ("bVal", c_uint8),
        ("cVal", c_int8),
        ("uiVal", c_uint16),
        ("ulVal", c_uint32),
        ("ullVal", c_uint64),
        ("fltVal", c_float),
        ("dblVal", c_double),
        ("boolVal", c_int16),
        ("scode", c_int32),
        ("pointer", c_void_p),
    ]


class VARIANT(ctypes.Structure):
    _anonymous_ = ("value",)
    _fields_ = [
        ("vt", c_uint16),
        ("wReserved1", c_uint16),
        ("wReserved2", c_uint16),
        ("wReserved3", c_uint16),
        ("value", _VariantValue),
    ]


class DISPPARAMS(ctypes.Structure):
    _fields_ = [
        ("rgvarg", POINTER(VARIANT)),
        ("rgdispidNamedArgs", POINTER(c_int32)),
        ("cArgs", c_uint32),
        ("cNamedArgs", c_uint32),
    ]


class EXCEPINFO(ctypes.Structure):
    _fields_ = [
        ("wCode", c_uint16),
        ("wReserved", c_uint16),
        ("bstrSource", c_void_p),
        ("bstrDescription", c_void_p),
        ("bstrHelpFile", c_void_p),
        ("dwHelpContext", c_uint32),
        ("pvReserved", c_void_p),
        ("pfnDeferredFillIn", c_void_p),
        ("scode", c_int32),
    ]


class SYSTEMTIME(ctypes.Structure):
    _fields_ = [
        (name, c_uint16)
        for name in (
            "wYear",
            "wMonth",
            "wDayOfWeek",
            "wDay",
            "wHour",
            "wMinute",
            "wSecond",
            "wMilliseconds",
        )
    ]


class TYPEDESC(ctypes.Structure):
    _fields_ = [("vt", c_uint16), ("hrefType", c_uint32)]


class PARAMDESC(ctypes.Structure):
    _fields_ = [("name", c_void_p), ("type", TYPEDESC)]


class FUNCDESC(ctypes.Structure):
    _fields_ = [
        ("memid", c_int32),
        ("invkind", c_int32),
        ("vtableSlot", c_int16),
        ("cParams", c_int16),
        ("params", POINTER(PARAMDESC)),
        ("result", TYPEDESC),
        ("name", c_void_p),
        ("helpString", c_void_p),
    ]


class VARDESC(ctypes.Structure):
    _fields_ = [("name", c_void_p), ("value", c_int32)]


class TYPEATTR(ctypes.Structure):
    _fields_ = [
        ("guid", GUID),
        ("lcid", c_uint32),
        ("typekind", c_int32),
        ("cFuncs", c_uint16),
        ("cVars", c_uint16),
        ("cImplTypes", c_uint16),
        ("wTypeFlags", c_uint16),
        ("wMajorVerNum", c_uint16),
        ("wMinorVerNum", c_uint16),
    ]


class TLIBATTR(ctypes.Structure):
    _fields_ = [
        ("guid", GUID),
        ("lcid", c_uint32),
        ("wMajorVerNum", c_uint16),
        ("wMinorVerNum", c_uint16),
    ]


# The C entry points used, with their prototypes: name -> (result, argument types).
_PROTOTYPES = {
    "SysAllocStringLen": (c_void_p, [ctypes.c_char_p, c_uint32]),
    "SysFreeString": (None, [c_void_p]),
    "SysStringLen": (c_uint32, [c_void_p]),
    "VariantInit": (None, [POINTER(VARIANT)]),
    "VariantClear": (HRESULT, [POINTER(VARIANT)]),
    "CLSIDFromString": (HRESULT, [ctypes.c_char_p, POINTER(GUID)]),
    "ProgIDFromCLSID": (HRESULT, [POINTER(GUID), POINTER(c_void_p)]),
    "CoCreateInstance": (
        HRESULT,
        [POINTER(GUID), c_void_p, c_uint32, POINTER(GUID), POINTER(c_void_p)],
    ),
    "CoTaskMemFree": (None, [c_void_p]),
    "GetErrorInfo": (HRESULT, [c_uint32, POINTER(c_void_p)]),
    "SystemTimeToVariantTime": (c_int32, [POINTER(SYSTEMTIME), POINTER(c_double)]),
    "VariantTimeToSystemTime": (c_int32, [c_double, POINTER(SYSTEMTIME)]),
    "GetACP": (c_uint32, []),
    "SetThreadACP": (c_int32, [c_uint32]),
}


def _install_prefixes(package):
    """Prefixes the package may be installed under: <prefix>/lib/pythonX.Y/site-packages/corvelin
    (or dist-packages, Debian's name), then the running Python's own prefixes."""
    found = []
    packages = package.parent
    if packages.name in ("site-packages", "dist-packages") and packages.parent.name.startswith(
        "python"
    ):
        found.append(packages.parent.parent.parent)
    found += [Path(sys.prefix), Path(sys.base_prefix)]
    return found


def library_directories():
    """The folders searched for the libraries, in order: those listed in CORVELIN_LIBRARY_PATH
    (separated by ':'), the package's own folder, then lib/ (and lib/<multiarch>/) below each
    install prefix. When none holds a library the dynamic loader's own search is used."""
    listed = os.environ.get(LIBRARY_PATH_VARIABLE, "").split(os.pathsep)
    folders = [Path(entry) for entry in listed if entry]
    package = Path(__file__).resolve().parent
    folders.append(package)
    multiarch = sysconfig.get_config_var("MULTIARCH")
    for prefix in _install_prefixes(package):
        folders.append(prefix / "lib")
        if multiarch:
            folders.append(prefix / "lib" / multiarch)
    unique = []
    for folder in folders:
        if folder not in unique:
            unique.append(folder)
    return unique


def find_library(name):
    """The full path of the first file called `name` in library_directories(), or None."""
    for folder in library_directories():
        candidate = folder / name
        if candidate.is_file():
            return candidate.absolute()
    return None


def load_library(name):
    """Loads a library found by find_library, else by name through the loader's search path.
    OSError names the folders searched when it is nowhere."""
    path = find_library(name)
    try:
        return ctypes.CDLL(str(path) if path is not None else name)
    except OSError as error:
        folders = ", ".join(str(folder) for folder in library_directories())
        raise OSError(
            "cannot load %s (searched %s and the loader's path; set %s to the folder that "
            "holds it): %s" % (name, folders, LIBRARY_PATH_VARIABLE, error)
        ) from None


_lock = threading.Lock()
_library = None


def library():
    """The loaded platform library with its prototypes set (loaded on first use)."""
    global _library
    with _lock:
        if _library is None:
            loaded = load_library(RUNTIME_LIBRARY)
            for name, (result, arguments) in _PROTOTYPES.items():
                function = getattr(loaded, name)
                function.restype = result
                function.argtypes = arguments
            _library = loaded
        return _library


def use_utf8():
    """Makes UTF-8 the calling thread's code page, so that every character a str can hold
    survives the objects' narrow text. The page is per thread: this runs before every call."""
    lib = library()
    if lib.GetACP() != CP_UTF8:
        lib.SetThreadACP(CP_UTF8)


@functools.lru_cache(maxsize=None)
def _prototype(result, arguments):
    return ctypes.CFUNCTYPE(result, c_void_p, *arguments)


def call(pointer, slot, result, arguments, *values):
    """Calls vtable function `slot` of the interface at address `pointer` (the interface itself
    is the first argument, as C++ virtual functions expect)."""
    table = ctypes.cast(pointer, POINTER(POINTER(c_void_p)))[0]
    function = _prototype(result, tuple(arguments))(table[slot])
    return function(pointer, *values)


def add_ref(pointer):
    return call(pointer, 1, c_uint32, ())


def release(pointer):
    return call(pointer, 2, c_uint32, ())


def query_interface(pointer, iid):
    """The interface `iid` of the object (a new reference), or (hresult, None)."""
    out = c_void_p()
    hr = call(pointer, 0, HRESULT, (c_void_p, c_void_p), ctypes.addressof(iid), ctypes.byref(out))
    return hr, out.value


def make_bstr(text):
    """A new automation string holding `text` (any str: unpaired surrogates pass as they are)."""
    data = text.encode("utf-16-le", "surrogatepass")
    bstr = library().SysAllocStringLen(data, len(data) // 2)
    if not bstr:
        raise MemoryError("no memory for an automation string of %d characters" % len(text))
    return bstr


def _utf16_at(address, units):
    """The text of `units` UTF-16 code units at `address`, decoded where they lie. ctypes.string_at
    takes its length as a C int, which a string of 2 GiB or more would pass as a negative size."""
    if units == 0:
        return ""
    memory = memoryview((ctypes.c_char * (2 * units)).from_address(address)).cast("B")
    try:
        return codecs.decode(memory, "utf-16-le", "surrogatepass")
    finally:
        memory.release()


def read_bstr(bstr):
    """The text of an automation string, whatever its length; a null string is empty."""
    if not bstr:
        return ""
    return _utf16_at(bstr, library().SysStringLen(bstr))


def take_bstr(bstr):
    """read_bstr, then frees the string."""
    try:
        return read_bstr(bstr)
    finally:
        if bstr:
            library().SysFreeString(bstr)


def read_wide(pointer):
    """A zero-terminated UTF-16 text that belongs to someone else; null is empty."""
    if not pointer:
        return ""
    units = ctypes.cast(pointer, POINTER(c_uint16))
    length = 0
    while units[length] != 0:
        length += 1
    return _utf16_at(pointer, length)


def wide_argument(text):
    """A zero-terminated UTF-16 buffer for an LPCOLESTR argument."""
    return text.encode("utf-16-le", "surrogatepass") + b"\0\0"

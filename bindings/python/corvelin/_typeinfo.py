"""Reading type descriptions (ITypeInfo) into plain Python data.

Everything is copied out while the description is held and the description is released at
once: the binding keeps no pointer into a component library, which may be unloaded later.
"""

import ctypes
import datetime
import enum
import threading
from ctypes import POINTER, c_int32, c_uint32, c_void_p
from dataclasses import dataclass, field

from . import _runtime as rt
from ._errors import check

TKIND_ENUM, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS = 0, 3, 4, 5
INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT = 1, 2, 4

# ITypeInfo vtable slots after IUnknown's three.
_GET_TYPE_ATTR, _GET_FUNC_DESC, _GET_VAR_DESC = 3, 4, 5
_GET_REF_TYPE_INFO, _GET_DOCUMENTATION, _GET_CONTAINING_TYPE_LIB = 8, 9, 12
# ITypeLib vtable slots.
_LIB_GET_TYPE_INFO_COUNT, _LIB_GET_TYPE_INFO, _LIB_GET_LIB_ATTR = 3, 4, 7

# What a declared type is in Python, for the hints.
_PYTHON_TYPES = {
    rt.VT_BSTR: str,
    rt.VT_I4: int,
    rt.VT_I2: int,
    rt.VT_I8: int,
    rt.VT_INT: int,
    rt.VT_UI4: int,
    rt.VT_R8: float,
    rt.VT_R4: float,
    rt.VT_DATE: datetime.datetime,
    rt.VT_BOOL: bool,
}


@dataclass
class TypeRef:
    """A declared argument or result type: a variant tag, or an enumeration (an IntEnum class)
    or an interface (its IID, name and, once read, its description)."""

    vt: int
    enumeration: type = None
    interface: "InterfaceInfo" = None

    @property
    def is_interface(self):
        return self.interface is not None or self.vt in (rt.VT_DISPATCH, rt.VT_UNKNOWN)


@dataclass
class MemberInfo:
    name: str
    memid: int
    kind: int  # INVOKE_FUNC, INVOKE_PROPERTYGET or INVOKE_PROPERTYPUT
    params: list  # [(name, TypeRef)] in call order
    result: TypeRef
    help: str


@dataclass
class InterfaceInfo:
    iid: str
    name: str
    help: str = ""
    members: list = field(default_factory=list)
    library: str = ""  # the library id, for its enumerations


class _Held:
    """One reference to a type description or library, released on leaving the block."""

    def __init__(self, pointer):
        self.pointer = pointer

    def __enter__(self):
        return self.pointer

    def __exit__(self, *exc):
        rt.release(self.pointer)
        return False


def _type_attr(info):
    attr = rt.TYPEATTR()
    check(rt.call(info, _GET_TYPE_ATTR, rt.HRESULT, (c_void_p,), ctypes.byref(attr)))
    return attr


def _documentation(info, memid=rt.MEMBERID_NIL):
    name, help_string = c_void_p(), c_void_p()
    hr = rt.call(
        info,
        _GET_DOCUMENTATION,
        rt.HRESULT,
        (c_int32, c_void_p, c_void_p, c_void_p, c_void_p),
        memid,
        ctypes.byref(name),
        ctypes.byref(help_string),
        None,
        None,
    )
    check(hr)
    return rt.take_bstr(name.value), rt.take_bstr(help_string.value)


_lock = threading.RLock()
_interfaces = {}  # iid text -> InterfaceInfo
_libraries = {}  # library id text -> {name: IntEnum class}


def _read_enumeration(info, attr):
    name, _ = _documentation(info)
    constants = []
    for index in range(attr.cVars):
        desc = POINTER(rt.VARDESC)()
        check(
            rt.call(
                info, _GET_VAR_DESC, rt.HRESULT, (c_uint32, c_void_p), index, ctypes.byref(desc)
            )
        )
        constants.append((rt.read_wide(desc.contents.name), desc.contents.value))
    return enum.IntEnum(name, constants, module="corvelin")


def _enumeration(info, attr):
    """The IntEnum of an enumeration's description. Enumerations often carry no GUID of their
    own, so they are known by their library and name."""
    name, _ = _documentation(info)
    known = _libraries.get(_library_id(info), {}).get(name)
    return known if known is not None else _read_enumeration(info, attr)


def _resolve(info, typedesc):
    """The TypeRef of a TYPEDESC of `info`'s members."""
    if typedesc.vt != rt.VT_USERDEFINED:
        return TypeRef(typedesc.vt)
    ref = c_void_p()
    check(
        rt.call(
            info,
            _GET_REF_TYPE_INFO,
            rt.HRESULT,
            (c_uint32, c_void_p),
            typedesc.hrefType,
            ctypes.byref(ref),
        )
    )
    with _Held(ref.value) as referenced:
        attr = _type_attr(referenced)
        if attr.typekind == TKIND_ENUM:
            return TypeRef(rt.VT_I4, enumeration=_enumeration(referenced, attr))
        return TypeRef(rt.VT_DISPATCH, interface=_describe(referenced, attr))


def _read_member(info, index):
    desc = POINTER(rt.FUNCDESC)()
    check(
        rt.call(info, _GET_FUNC_DESC, rt.HRESULT, (c_uint32, c_void_p), index, ctypes.byref(desc))
    )
    func = desc.contents
    params = [
        (rt.read_wide(func.params[i].name), _resolve(info, func.params[i].type))
        for i in range(func.cParams)
    ]
    return MemberInfo(
        name=rt.read_wide(func.name),
        memid=func.memid,
        kind=func.invkind,
        params=params,
        result=_resolve(info, func.result),
        help=rt.read_wide(func.helpString),
    )


def _containing_library(info):
    """A new reference to the type library that holds `info`, or None."""
    lib, index = c_void_p(), c_uint32()
    hr = rt.call(
        info,
        _GET_CONTAINING_TYPE_LIB,
        rt.HRESULT,
        (c_void_p, c_void_p),
        ctypes.byref(lib),
        ctypes.byref(index),
    )
    return lib.value if hr >= 0 and lib.value else None


def _library_id(info):
    """The id of the library that holds `info`, its enumerations read on first sight."""
    lib = _containing_library(info)
    if lib is None:
        return ""
    with _Held(lib) as held:
        attr = rt.TLIBATTR()
        check(rt.call(held, _LIB_GET_LIB_ATTR, rt.HRESULT, (c_void_p,), ctypes.byref(attr)))
        key = str(attr.guid)
        if key not in _libraries:
            _libraries[key] = _read_library_enumerations(held)
        return key


def _read_library_enumerations(lib):
    found = {}
    for index in range(rt.call(lib, _LIB_GET_TYPE_INFO_COUNT, c_uint32, ())):
        info = c_void_p()
        hr = rt.call(
            lib, _LIB_GET_TYPE_INFO, rt.HRESULT, (c_uint32, c_void_p), index, ctypes.byref(info)
        )
        if hr < 0:
            continue
        with _Held(info.value) as held:
            attr = _type_attr(held)
            if attr.typekind == TKIND_ENUM:
                enumeration = _read_enumeration(held, attr)
                found[enumeration.__name__] = enumeration
    return found


def _describe(info, attr):
    """The InterfaceInfo of an interface's type description, read once per IID. Members are
    read after the entry is cached, so interfaces that refer to each other terminate."""
    key = str(attr.guid)
    known = _interfaces.get(key)
    if known is not None:
        return known
    name, help_string = _documentation(info)
    described = InterfaceInfo(iid=key, name=name, help=help_string)
    _interfaces[key] = described
    try:
        described.members = [_read_member(info, index) for index in range(attr.cFuncs)]
        described.library = _library_id(info)
    except BaseException:
        del _interfaces[key]
        raise
    return described


def describe(info):
    """The InterfaceInfo of the type description at `info` (the caller keeps its reference)."""
    with _lock:
        return _describe(info, _type_attr(info))


def library_interfaces(info):
    """The InterfaceInfo of every interface (dual or dispatch-only) in the type library that
    holds the description at `info`, in the library's order; [] when it names no library."""
    lib = _containing_library(info)
    if lib is None:
        return []
    found = []
    with _lock, _Held(lib) as held:
        for position in range(rt.call(held, _LIB_GET_TYPE_INFO_COUNT, c_uint32, ())):
            entry = c_void_p()
            hr = rt.call(
                held,
                _LIB_GET_TYPE_INFO,
                rt.HRESULT,
                (c_uint32, c_void_p),
                position,
                ctypes.byref(entry),
            )
            if hr < 0:
                continue
            with _Held(entry.value) as described:
                attr = _type_attr(described)
                if attr.typekind in (TKIND_INTERFACE, TKIND_DISPATCH):
                    found.append(_describe(described, attr))
    return found


def enumerations(library_id):
    """{name: IntEnum class} of every enumeration in the type library `library_id`."""
    with _lock:
        return dict(_libraries.get(library_id, {}))


def python_type(ref):
    """The Python type a declared type is handed over as (for hints)."""
    if ref.enumeration is not None:
        return ref.enumeration
    if ref.vt == rt.VT_VOID:
        return None
    return _PYTHON_TYPES.get(ref.vt, object)

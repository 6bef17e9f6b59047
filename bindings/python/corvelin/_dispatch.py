"""Objects driven by name: the wrapper classes built from type descriptions, and their calls.

Each interface gets one Python class, made from its type description the first time an object
of it is seen: a property for every member with a getter or setter, a method for every other
member, each with the help string as its docstring and the declared types as hints. An object
that answers further interfaces of its type library (asked for each, so that interfaces added
later need nothing here) gets a subclass of its primary interface's class with their members.
Reading or writing a property and calling a method resolve the name through the object's
GetIDsOfNames and call Invoke, so the object converts the arguments as for any automation
caller.

Objects belong to the thread that created them (objects live in the creator's apartment and
are called only there): calls from another thread raise ComError(RPC_E_WRONG_THREAD). A
reference dropped on another thread, by the garbage collector say, is released by the owner
at its next call, or at once when the owner has ended.
"""

import ctypes
import difflib
import inspect
import keyword
import threading
import types
import weakref
from ctypes import c_int32, c_uint16, c_uint32, c_void_p

from . import _runtime as rt
from . import _typeinfo
from . import _variant
from ._errors import (
    DISP_E_EXCEPTION,
    DISP_E_OVERFLOW,
    DISP_E_PARAMNOTFOUND,
    DISP_E_TYPEMISMATCH,
    RPC_E_WRONG_THREAD,
    TYPE_E_ELEMENTNOTFOUND,
    ComError,
    unsigned,
)

CLSCTX_INPROC_SERVER = 0x1
_GET_TYPE_INFO_COUNT, _GET_TYPE_INFO, _GET_IDS_OF_NAMES, _INVOKE = 3, 4, 5, 6
_ARGUMENT_FAILURES = (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_PARAMNOTFOUND)

_pending_lock = threading.Lock()
_pending = {}  # owner thread -> [interface pointers dropped on other threads]


def _release_reference(pointer, owner):
    if threading.current_thread() is owner or not owner.is_alive():
        rt.release(pointer)
    else:
        with _pending_lock:
            _pending.setdefault(owner, []).append(pointer)


def _release_pending():
    """Releases what other threads dropped for this thread, and what ended threads left."""
    if not _pending:
        return
    me = threading.current_thread()
    with _pending_lock:
        pointers = _pending.pop(me, [])
        for owner in [owner for owner in _pending if not owner.is_alive()]:
            pointers += _pending.pop(owner)
    for pointer in pointers:
        rt.release(pointer)


def _prepare_thread():
    rt.use_utf8()
    _release_pending()


class CorvelinObject:
    """An automation object driven by name. Subclasses are made per interface."""

    __slots__ = ("_pointer", "_owner", "_finalizer", "__weakref__")
    _info = None
    _members = frozenset()
    _canonical = {}
    _dispids = {}

    def __init__(self, pointer):
        """Takes over one reference to the IDispatch interface at `pointer`."""
        owner = threading.current_thread()
        object.__setattr__(self, "_pointer", pointer)
        object.__setattr__(self, "_owner", owner)
        finalizer = weakref.finalize(self, _release_reference, pointer, owner)
        object.__setattr__(self, "_finalizer", finalizer)

    def __enter__(self):
        self._interface()
        return self

    def __exit__(self, *exc):
        release(self)
        return False

    def __dir__(self):
        return sorted(self._members)

    def __getattr__(self, name):
        # Only reached for names the class lacks: automation names ignore case.
        canonical = type(self)._canonical.get(name.lower())
        if canonical is not None and canonical != name:
            return getattr(self, canonical)
        raise _unknown_member(self, name)

    def __setattr__(self, name, value):
        if name not in self._members:
            canonical = type(self)._canonical.get(name.lower())
            if canonical is None:
                raise _unknown_member(self, name)
            name = canonical
        object.__setattr__(self, name, value)

    def __repr__(self):
        state = "" if self._finalizer.alive else " (released)"
        return "<corvelin %s object at 0x%x%s>" % (type(self).__name__, self._pointer, state)

    def _interface(self):
        if not self._finalizer.alive:
            raise ValueError("this %s object has been released" % type(self).__name__)
        if threading.current_thread() is not self._owner:
            raise ComError(
                RPC_E_WRONG_THREAD,
                "this %s object belongs to thread %r" % (type(self).__name__, self._owner.name),
            )
        return self._pointer

    def _dispid(self, name):
        dispids = type(self)._dispids
        if name not in dispids:
            text = ctypes.create_string_buffer(rt.wide_argument(name))
            names = (c_void_p * 1)(ctypes.addressof(text))
            dispid = c_int32()
            hr = rt.call(
                self._pointer,
                _GET_IDS_OF_NAMES,
                rt.HRESULT,
                (c_void_p, c_void_p, c_uint32, c_uint32, c_void_p),
                ctypes.addressof(rt.IID_NULL),
                names,
                1,
                0,
                ctypes.byref(dispid),
            )
            if hr < 0:
                raise ComError(hr, "the object does not know the name %r" % name)
            dispids[name] = dispid.value
        return dispids[name]

    def _invoke(self, member, flags, args):
        pointer = self._interface()
        _prepare_thread()
        dispid = self._dispid(member.name)
        count = len(args)
        arguments = (rt.VARIANT * max(count, 1))()
        result, exception, argerror = rt.VARIANT(), rt.EXCEPINFO(), c_uint32()
        try:
            # Invoke takes the arguments last first.
            declared = [ref for _, ref in member.params]
            for slot, (value, ref) in enumerate(zip(reversed(args), reversed(declared))):
                _variant.to_variant(value, arguments[slot], ref, _wrapped_pointer)
            put = ctypes.pointer(c_int32(rt.DISPID_PROPERTYPUT))
            is_put = flags == rt.DISPATCH_PROPERTYPUT
            params = rt.DISPPARAMS(arguments, put if is_put else None, count, 1 if is_put else 0)
            hr = rt.call(
                pointer,
                _INVOKE,
                rt.HRESULT,
                (c_int32, c_void_p, c_uint32, c_uint16, c_void_p, c_void_p, c_void_p, c_void_p),
                dispid,
                ctypes.addressof(rt.IID_NULL),
                0,
                flags,
                ctypes.byref(params),
                ctypes.byref(result),
                ctypes.byref(exception),
                ctypes.byref(argerror),
            )
            if hr < 0:
                raise _failure(hr, exception, count - 1 - argerror.value)
            return _variant.from_variant(result, member.result, _wrap_result)
        finally:
            _clear(arguments, result, exception)


def _clear(arguments, result, exception):
    lib = rt.library()
    for variant in arguments:
        lib.VariantClear(ctypes.byref(variant))
    lib.VariantClear(ctypes.byref(result))
    for bstr in (exception.bstrSource, exception.bstrDescription, exception.bstrHelpFile):
        if bstr:
            lib.SysFreeString(bstr)
    exception.bstrSource = exception.bstrDescription = exception.bstrHelpFile = None


def _failure(hr, exception, argument):
    """The ComError of a failed Invoke. A member's failure carries its own result code and the
    description and source of the thread's error record, which is then cleared: it has been
    read, and a stale record must not outlive its failure."""
    if unsigned(hr) == DISP_E_EXCEPTION:
        code = exception.scode if exception.scode else hr
        description = rt.read_bstr(exception.bstrDescription) or None
        source = rt.read_bstr(exception.bstrSource) or None
        record = c_void_p()
        if rt.library().GetErrorInfo(0, ctypes.byref(record)) == 0 and record.value:
            rt.release(record.value)
        return ComError(code, description, source)
    failed_argument = argument if unsigned(hr) in _ARGUMENT_FAILURES else None
    return ComError(hr, argerror=failed_argument)


def _unknown_member(obj, name):
    members = sorted(type(obj)._members)
    close = difflib.get_close_matches(name, members, n=3, cutoff=0.6)
    lowered = {member.lower(): member for member in members}
    close += [
        lowered[match]
        for match in difflib.get_close_matches(name.lower(), lowered, n=3, cutoff=0.6)
        if lowered[match] not in close
    ]
    hint = "; did you mean %s?" % " or ".join(repr(match) for match in close) if close else ""
    error = AttributeError("%r object has no member %r%s" % (type(obj).__name__, name, hint))
    error.name, error.obj = name, obj
    return error


def _wrapped_pointer(value):
    if isinstance(value, CorvelinObject):
        return value._interface()
    return None


def _wrap_result(pointer, is_unknown):
    """Wraps an object result, taking over its reference."""
    if is_unknown:
        hr, dispatch = rt.query_interface(pointer, rt.IID_IDispatch)
        rt.release(pointer)
        if hr < 0:
            raise ComError(hr, "the returned object cannot be driven by name")
        pointer = dispatch
    return wrap(pointer)


def wrap(pointer):
    """The wrapper of the IDispatch interface at `pointer`; takes over its reference (also when
    this fails)."""
    try:
        cls = _class_of(pointer)
    except BaseException:
        rt.release(pointer)
        raise
    return cls(pointer)


def _class_of(pointer):
    count = c_uint32()
    hr = rt.call(pointer, _GET_TYPE_INFO_COUNT, rt.HRESULT, (c_void_p,), ctypes.byref(count))
    if hr < 0 or count.value == 0:
        raise ComError(TYPE_E_ELEMENTNOTFOUND, "the object has no type description")
    info = c_void_p()
    hr = rt.call(
        pointer,
        _GET_TYPE_INFO,
        rt.HRESULT,
        (c_uint32, c_uint32, c_void_p),
        0,
        0,
        ctypes.byref(info),
    )
    if hr < 0:
        raise ComError(hr, "the object's type description cannot be read")
    try:
        described = _typeinfo.describe(info.value)
        candidates = _typeinfo.library_interfaces(info.value)
    finally:
        rt.release(info.value)
    # The type description names the primary interface alone; the object may answer more of
    # its library's interfaces (ISMTPTransport beside ISMTP, say), whose names its IDispatch
    # resolves too. Asking for each finds those added later without a change here.
    extras = [
        candidate
        for candidate in candidates
        if candidate.iid != described.iid and _answers(pointer, candidate.iid)
    ]
    return _class_for(described, extras)


def _answers(pointer, iid):
    hr, answered = rt.query_interface(pointer, rt.GUID.parse(iid))
    if hr < 0 or not answered:
        return False
    rt.release(answered)
    return True


_classes_lock = threading.RLock()
_classes = {}  # iid -> class, or the interface's name while its class is being made
_combined = {}  # (iid, further iids...) -> subclass with the further interfaces' members


def _class_for(info, extras=()):
    """The class of an interface; with extras, its subclass that has their members too (those
    whose names the interface or an earlier extra already has are left out, as the object's
    IDispatch resolves a name in that order)."""
    with _classes_lock:
        made = _classes.get(info.iid)
        if made is None:
            _classes[info.iid] = info.name  # a hint that refers back to it stays a name
            try:
                made = _classes[info.iid] = _make_class(info)
            except BaseException:
                del _classes[info.iid]
                raise
        if not extras:
            return made
        key = (info.iid,) + tuple(extra.iid for extra in extras)
        combined = _combined.get(key)
        if combined is None:
            combined = _combined[key] = _make_class(info, extras, made)
        return combined


def _hint(ref):
    if ref.interface is not None:
        return _class_for(ref.interface)
    if ref.is_interface:
        return CorvelinObject
    return _typeinfo.python_type(ref)


def _sort_members(interfaces, taken):
    """Getters, putters and methods of the interfaces, in order, leaving out names in taken."""
    getters, putters, methods = {}, {}, []
    for interface in interfaces:
        names = set()
        for member in interface.members:
            if member.name in taken:
                continue
            names.add(member.name)
            if member.kind == _typeinfo.INVOKE_PROPERTYGET and not member.params:
                getters.setdefault(member.name, member)
            elif member.kind == _typeinfo.INVOKE_PROPERTYPUT and len(member.params) == 1:
                putters.setdefault(member.name, member)
            elif member.kind == _typeinfo.INVOKE_PROPERTYGET:
                methods.append((member, rt.DISPATCH_PROPERTYGET))  # a property with arguments
            elif member.kind == _typeinfo.INVOKE_FUNC:
                methods.append((member, rt.DISPATCH_METHOD))
        taken = taken | names
    return getters, putters, methods


def _make_class(info, extras=(), base=None):
    inherited = base._members if base is not None else frozenset()
    getters, putters, methods = _sort_members(extras if base is not None else (info,), inherited)
    doc = info.help or None
    if extras:
        doc = "%s\n\nAlso: %s." % (
            info.help or info.name,
            "; ".join("%s (%s)" % (extra.name, extra.help or extra.name) for extra in extras),
        )
    namespace = {
        "__slots__": (),
        "__module__": "corvelin",
        "__doc__": doc,
        "__annotations__": {},
        "_info": info,
        "_dispids": {},
    }
    for name in list(getters) + [name for name in putters if name not in getters]:
        getter, putter = getters.get(name), putters.get(name)
        namespace[name] = _property(name, getter, putter)
        declared = getter.result if getter is not None else putter.params[0][1]
        namespace["__annotations__"][name] = _hint(declared)
    for member, flags in methods:
        namespace[member.name] = _method(info.name, member, flags)
    names = [name for name in namespace if name in getters or name in putters] + [
        member.name for member, _ in methods
    ]
    namespace["_members"] = inherited | frozenset(names)
    namespace["_canonical"] = {name.lower(): name for name in namespace["_members"]}
    return type(info.name, (base if base is not None else CorvelinObject,), namespace)


def _property(name, getter, putter):
    def read(self):
        return self._invoke(getter, rt.DISPATCH_PROPERTYGET, ())

    def write(self, value):
        self._invoke(putter, rt.DISPATCH_PROPERTYPUT, (value,))

    def unreadable(self):
        raise AttributeError("%s is write-only" % name)

    help_text = (getter or putter).help or (putter.help if putter is not None else "")
    return property(
        read if getter is not None else unreadable,
        write if putter is not None else None,
        doc=help_text or None,
    )


def _parameter_name(name, index, taken):
    if not name.isidentifier() or keyword.iskeyword(name) or name in taken:
        name = "arg%d" % (index + 1)
    taken.add(name)
    return name


def _method(class_name, member, flags):
    taken = {"self"}
    parameters = [inspect.Parameter("self", inspect.Parameter.POSITIONAL_ONLY)]
    for index, (name, declared) in enumerate(member.params):
        parameters.append(
            inspect.Parameter(
                _parameter_name(name, index, taken),
                inspect.Parameter.POSITIONAL_OR_KEYWORD,
                annotation=_hint(declared),
            )
        )
    signature = inspect.Signature(parameters, return_annotation=_hint(member.result))

    def call(self, *args, **kwargs):
        bound = signature.bind(self, *args, **kwargs)
        return self._invoke(member, flags, bound.args[1:])

    call.__name__ = member.name
    call.__qualname__ = "%s.%s" % (class_name, member.name)
    call.__module__ = "corvelin"
    call.__doc__ = member.help or None
    call.__signature__ = signature
    call.__annotations__ = {
        parameter.name: parameter.annotation for parameter in parameters[1:]
    }
    call.__annotations__["return"] = signature.return_annotation
    return call


def Dispatch(progid):
    """Creates the object registered as `progid` ("Corvelin.SMTP", or a class id in braces)
    and returns it, driven by name. ComError when it cannot be created: CO_E_CLASSSTRING for
    a name the registry does not know, REGDB_E_CLASSNOTREG for a class without a library."""
    if not isinstance(progid, str):
        raise TypeError("a ProgID is a str, not %s" % type(progid).__name__)
    lib = rt.library()
    _prepare_thread()
    clsid = rt.GUID()
    hr = lib.CLSIDFromString(rt.wide_argument(progid), ctypes.byref(clsid))
    if hr >= 0:
        pointer = c_void_p()
        hr = lib.CoCreateInstance(
            ctypes.byref(clsid),
            None,
            CLSCTX_INPROC_SERVER,
            ctypes.byref(rt.IID_IDispatch),
            ctypes.byref(pointer),
        )
    if hr < 0:
        raise ComError(hr, "cannot create %r" % progid)
    return wrap(pointer.value)


def release(obj):
    """Releases the object's reference now (what leaving a `with` block does). Later uses of
    the object raise ValueError; releasing again does nothing."""
    if obj._finalizer.alive:
        obj._interface()  # only its own thread may release it
        obj._finalizer()


def constants(obj):
    """The enumerations of the object's type library and all their constants, by name:
    constants(smtp).AuthLoginMethod, constants(smtp)._SMTPLoginMethod."""
    names = {}
    for name, enumeration in _typeinfo.enumerations(type(obj)._info.library).items():
        names[name] = enumeration
        names.update({constant.name: constant for constant in enumeration})
    return types.SimpleNamespace(**names)

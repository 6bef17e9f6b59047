"""Conversions between Python values and variants.

Python to variant goes by the value's own type (the object converts to the declared type as
any automation caller's arguments are converted); variant to Python by the variant's tag, with
the declared type choosing the enumeration a number belongs to.
"""

import ctypes
import datetime

from . import _runtime as rt

_INT32 = range(-(2**31), 2**31)
_INT64 = range(-(2**63), 2**63)
_HALF_SECOND = datetime.timedelta(microseconds=500000)

# Tags whose value is an integer, with the field that holds it.
_INTEGERS = {
    rt.VT_I1: "cVal",
    rt.VT_I2: "iVal",
    rt.VT_I4: "lVal",
    rt.VT_INT: "lVal",
    rt.VT_I8: "llVal",
    rt.VT_UI1: "bVal",
    rt.VT_UI2: "uiVal",
    rt.VT_UI4: "ulVal",
    rt.VT_UINT: "ulVal",
    rt.VT_UI8: "ullVal",
    rt.VT_ERROR: "scode",
}


def date_to_variant_time(value):
    """The automation date of a datetime (or date), in local time as the objects keep it.

    An aware datetime is converted to local time first; the time is rounded to the second,
    which is what an automation date carries across the objects. ValueError for a year
    before 100.
    """
    if not isinstance(value, datetime.datetime):
        value = datetime.datetime(value.year, value.month, value.day)
    if value.tzinfo is not None:
        value = value.astimezone().replace(tzinfo=None)
    if value.microsecond:
        value = (value + _HALF_SECOND).replace(microsecond=0)
    fields = rt.SYSTEMTIME(
        wYear=value.year,
        wMonth=value.month,
        wDay=value.day,
        wHour=value.hour,
        wMinute=value.minute,
        wSecond=value.second,
    )
    out = ctypes.c_double()
    if not rt.library().SystemTimeToVariantTime(ctypes.byref(fields), ctypes.byref(out)):
        raise ValueError("%s cannot be an automation date (years 100 to 9999)" % value)
    return out.value


def variant_time_to_date(value):
    """The naive local datetime of an automation date, to the second. ValueError when the
    number is no date (not finite, or outside the years 100 to 9999)."""
    fields = rt.SYSTEMTIME()
    if not rt.library().VariantTimeToSystemTime(value, ctypes.byref(fields)):
        raise ValueError("%r is not an automation date" % value)
    return datetime.datetime(
        fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond
    )


def to_variant(value, target, declared, wrapped_pointer):
    """Fills the empty variant `target` with `value`. The variant owns what it holds (a new
    string, a new reference): VariantClear frees it. `wrapped_pointer(value)` gives the
    interface of a wrapped object, or None when `value` is not one. None is an empty variant,
    or a null object where the member expects an interface."""
    pointer = wrapped_pointer(value)
    if pointer is not None:
        rt.add_ref(pointer)
        target.vt, target.pointer = rt.VT_DISPATCH, pointer
    elif value is None:
        expects_object = declared is not None and declared.is_interface
        target.vt = rt.VT_DISPATCH if expects_object else rt.VT_EMPTY
    elif isinstance(value, bool):
        target.vt, target.boolVal = rt.VT_BOOL, -1 if value else 0
    elif isinstance(value, int):
        _integer_to_variant(int(value), target)
    elif isinstance(value, float):
        target.vt, target.dblVal = rt.VT_R8, value
    elif isinstance(value, str):
        target.pointer = rt.make_bstr(value)
        target.vt = rt.VT_BSTR
    elif isinstance(value, datetime.date):
        target.vt, target.dblVal = rt.VT_DATE, date_to_variant_time(value)
    else:
        raise TypeError(
            "cannot pass a %s to an automation object (str, int, float, bool, datetime, None "
            "or a corvelin object)" % type(value).__name__
        )


def _integer_to_variant(number, target):
    if number in _INT32:
        target.vt, target.lVal = rt.VT_I4, number
    elif number in _INT64:
        target.vt, target.llVal = rt.VT_I8, number
    else:
        raise OverflowError("%d does not fit in 64 bits" % number)


def from_variant(variant, declared, wrap):
    """The Python value of a result variant. An object is handed to `wrap` with the variant's
    reference (the variant is left empty); everything else stays for VariantClear."""
    vt = variant.vt
    if vt in (rt.VT_EMPTY, rt.VT_NULL):
        return None
    if vt == rt.VT_BSTR:
        return rt.read_bstr(variant.pointer)
    if vt == rt.VT_BOOL:
        return variant.boolVal != 0
    if vt in _INTEGERS:
        number = getattr(variant, _INTEGERS[vt])
        return _enumerated(number, declared)
    if vt in (rt.VT_R8, rt.VT_R4):
        return variant.dblVal if vt == rt.VT_R8 else variant.fltVal
    if vt == rt.VT_DATE:
        return variant_time_to_date(variant.dblVal)
    if vt in (rt.VT_DISPATCH, rt.VT_UNKNOWN):
        pointer, variant.pointer, variant.vt = variant.pointer, None, rt.VT_EMPTY
        return wrap(pointer, vt == rt.VT_UNKNOWN) if pointer else None
    raise TypeError("a result of variant type %d has no Python form" % vt)


def _enumerated(number, declared):
    enumeration = declared.enumeration if declared is not None else None
    if enumeration is not None:
        try:
            return enumeration(number)
        except ValueError:
            pass  # a value the enumeration does not name stays a plain number
    return number

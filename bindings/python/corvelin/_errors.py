"""ComError: a failed call, with the description and source the object reported."""

# Result codes a caller may meet, by value (unsigned, as they are written).
S_OK = 0x00000000
E_NOTIMPL = 0x80004001
E_NOINTERFACE = 0x80004002
E_POINTER = 0x80004003
E_FAIL = 0x80004005
E_OUTOFMEMORY = 0x8007000E
E_INVALIDARG = 0x80070057
RPC_E_DISCONNECTED = 0x80010108
RPC_E_WRONG_THREAD = 0x8001010E
DISP_E_UNKNOWNINTERFACE = 0x80020001
DISP_E_MEMBERNOTFOUND = 0x80020003
DISP_E_PARAMNOTFOUND = 0x80020004
DISP_E_TYPEMISMATCH = 0x80020005
DISP_E_UNKNOWNNAME = 0x80020006
DISP_E_NONAMEDARGS = 0x80020007
DISP_E_BADVARTYPE = 0x80020008
DISP_E_EXCEPTION = 0x80020009
DISP_E_OVERFLOW = 0x8002000A
DISP_E_BADINDEX = 0x8002000B
DISP_E_BADPARAMCOUNT = 0x8002000E
CLASS_E_NOAGGREGATION = 0x80040110
CLASS_E_CLASSNOTAVAILABLE = 0x80040111
REGDB_E_READREGDB = 0x80040150
REGDB_E_WRITEREGDB = 0x80040151
REGDB_E_CLASSNOTREG = 0x80040154
CO_E_CLASSSTRING = 0x800401F3
CO_E_DLLNOTFOUND = 0x800401F8
CO_E_ERRORINDLL = 0x800401F9
TYPE_E_LIBNOTREGISTERED = 0x8002801D
TYPE_E_ELEMENTNOTFOUND = 0x8002802B
TYPE_E_CANTLOADLIBRARY = 0x80029C4A

NAMES = {
    value: name for name, value in dict(globals()).items() if name.isupper() and name != "S_OK"
}


def unsigned(hresult):
    """The 32-bit result code as the unsigned number it is written as (0x80020009)."""
    return hresult & 0xFFFFFFFF


class ComError(Exception):
    """A call failed.

    `hresult` is the failure code (unsigned, e.g. 0x80020009 for DISP_E_EXCEPTION: a member
    that reported a failure); `description` and `source` are what the object reported (its
    error description and its ProgID), None when it reported nothing. `argerror` is the index of
    the offending argument (0 for the first) for a conversion failure, else None.
    """

    def __init__(self, hresult, description=None, source=None, argerror=None):
        super().__init__(unsigned(hresult), description, source)
        self.hresult = unsigned(hresult)
        self.description = description
        self.source = source
        self.argerror = argerror

    @property
    def name(self):
        """The symbolic name of the code ("DISP_E_EXCEPTION"), or None for one we do not know."""
        return NAMES.get(self.hresult)

    def __str__(self):
        code = "0x%08X" % self.hresult
        if self.name:
            code = "%s %s" % (self.name, code)
        text = self.description or code
        details = [self.source] if self.source else []
        if self.description:
            details.append(code)
        if self.argerror is not None:
            details.append("argument %d" % (self.argerror + 1))
        return "%s (%s)" % (text, ", ".join(details)) if details else text

    def __repr__(self):
        return "ComError(0x%08X, %r, %r)" % (self.hresult, self.description, self.source)


ComError.__module__ = "corvelin"  # where callers meet it


def check(hresult):
    """Raises ComError for a failure code; returns success codes unchanged."""
    if hresult < 0:
        raise ComError(hresult)
    return hresult


__all__ = ["ComError", "S_OK"] + sorted(NAMES.values())

// Basic types, result codes and the structures that cross the automation boundary.
//
// These are our own declarations with the names, sizes and values that automation clients
// expect: a "long" is 32 bits, text is UTF-16 (OLECHAR), and result codes carry their usual
// numeric values so that callers in any language can compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using BYTE = std::uint8_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using VARIANT_BOOL = std::int16_t;
using VARTYPE = std::uint16_t;
using DATE = double;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using LCID = std::uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// All sixteen bits set, so a bitwise NOT turns it into VARIANT_FALSE. It does not equal TRUE,
// which is 1: test a VARIANT_BOOL against VARIANT_FALSE instead of comparing it with TRUE.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The members add up to 16 bytes (4 + 2 + 2 + 8) with no padding between them. IsEqualGUID depends
// on this, because padding bytes would take part in its raw memory comparison.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b) {
    return IsEqualGUID(a, b);
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return IsEqualGUID(a, b);
}
inline bool operator==(const GUID& a, const GUID& b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !IsEqualGUID(a, b);
}
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Looks at the sign alone, so S_FALSE (1) counts as success too. A caller that has to tell the two
// apart must compare with S_OK.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// Keeps the bit pattern and changes only the type: 0x80004005 becomes -2147467259. It does not set
// the failure bit itself, so the value passed in must already have its top bit set.
constexpr HRESULT MAKE_HRESULT_FAILURE(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}

// Result codes.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MAKE_HRESULT_FAILURE(0x80004001);
constexpr HRESULT E_NOINTERFACE = MAKE_HRESULT_FAILURE(0x80004002);
constexpr HRESULT E_POINTER = MAKE_HRESULT_FAILURE(0x80004003);
constexpr HRESULT E_ABORT = MAKE_HRESULT_FAILURE(0x80004004);
constexpr HRESULT E_FAIL = MAKE_HRESULT_FAILURE(0x80004005);
constexpr HRESULT E_UNEXPECTED = MAKE_HRESULT_FAILURE(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = MAKE_HRESULT_FAILURE(0x80070005);
constexpr HRESULT E_HANDLE = MAKE_HRESULT_FAILURE(0x80070006);
// The low word is 14, not ERROR_NOT_ENOUGH_MEMORY (8), so HRESULT_FROM_WIN32 on that error gives
// 0x80070008, which does not compare equal to this code.
constexpr HRESULT E_OUTOFMEMORY = MAKE_HRESULT_FAILURE(0x8007000E);
constexpr HRESULT E_INVALIDARG = MAKE_HRESULT_FAILURE(0x80070057);

constexpr HRESULT CLASS_E_NOAGGREGATION = MAKE_HRESULT_FAILURE(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MAKE_HRESULT_FAILURE(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = MAKE_HRESULT_FAILURE(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = MAKE_HRESULT_FAILURE(0x80040151);
constexpr HRESULT REGDB_E_KEYMISSING = MAKE_HRESULT_FAILURE(0x80040152);
constexpr HRESULT REGDB_E_CLASSNOTREG = MAKE_HRESULT_FAILURE(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = MAKE_HRESULT_FAILURE(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = MAKE_HRESULT_FAILURE(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = MAKE_HRESULT_FAILURE(0x800401F9);
constexpr HRESULT CONNECT_E_NOCONNECTION = MAKE_HRESULT_FAILURE(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MAKE_HRESULT_FAILURE(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MAKE_HRESULT_FAILURE(0x80040202);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MAKE_HRESULT_FAILURE(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MAKE_HRESULT_FAILURE(0x80020003);
// By automation convention, a VT_ERROR argument carrying this code stands for an optional argument
// the caller left out.
constexpr HRESULT DISP_E_PARAMNOTFOUND = MAKE_HRESULT_FAILURE(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MAKE_HRESULT_FAILURE(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MAKE_HRESULT_FAILURE(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = MAKE_HRESULT_FAILURE(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = MAKE_HRESULT_FAILURE(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MAKE_HRESULT_FAILURE(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = MAKE_HRESULT_FAILURE(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = MAKE_HRESULT_FAILURE(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MAKE_HRESULT_FAILURE(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MAKE_HRESULT_FAILURE(0x8002000F);

constexpr HRESULT TYPE_E_REGISTRYACCESS = MAKE_HRESULT_FAILURE(0x8002801C);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MAKE_HRESULT_FAILURE(0x8002801D);
constexpr HRESULT TYPE_E_INVALIDSTATE = MAKE_HRESULT_FAILURE(0x80028029);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MAKE_HRESULT_FAILURE(0x8002802B);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MAKE_HRESULT_FAILURE(0x80029C4A);

// System error codes (thread last error).
constexpr DWORD ERROR_SUCCESS = 0;
// These codes are positive, so SUCCEEDED would accept one that is used directly as an HRESULT.
// Pass them through HRESULT_FROM_WIN32 first.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_BAD_COMMAND = 22;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_BAD_FILE_TYPE = 222;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;

// Zero stays S_OK, and a value with the top bit set is taken to be an HRESULT already and passes
// unchanged, so converting twice does no harm. Otherwise the low 16 bits are kept under 0x8007: 2
// becomes 0x80070002, and 1010 (0x3F2) becomes 0x800703F2.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD x) {
    return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                        : static_cast<HRESULT>((x & 0x0000FFFFu) | 0x80070000u);
}

// Socket error numbers, as printed by failure texts.
constexpr int WSAEINTR = 10004;
// These are not the errno values of Linux, nor errno plus a fixed offset: ECONNREFUSED is 111
// there and WSAECONNREFUSED is 10061. Going from one to the other takes a mapping for each code.
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
// The last four describe failed name lookups, not failed socket calls.
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// Variant type tags.
enum VARENUM : VARTYPE {
    // Zero, so a zero-filled VARIANT is a valid empty one.
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    // Same width as VT_I4 but a separate tag, so code that switches on the type has to handle
    // both; the same goes for VT_UINT and VT_UI4.
    VT_INT = 22,
    VT_UINT = 23,
    // This tag and VT_HRESULT, VT_PTR and VT_USERDEFINED describe types, as in TYPEDESC; the
    // VARIANT union has no member for them.
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_USERDEFINED = 29,
    // A flag combined with a base type: VT_BYREF | VT_I4 is 0x4003, and the union then holds a
    // LONG* instead of a LONG. Masking with VT_TYPEMASK gives back 3, the base type.
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Only pointers to these are used below, so their definitions need not be included here.
struct IUnknown;
struct IDispatch;

// A tagged value: `vt` says which union member is live, and the four 16-bit words in front place
// the union at offset 8. There is no constructor or destructor, so a local one starts with
// indeterminate contents, and plain assignment copies a BSTR or interface pointer without
// duplicating the string or adding a reference.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        // Being first and a full eight bytes wide, this is the member that `VARIANT v{}` sets,
        // which clears the whole union.
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        // Has the same representation as dblVal; only the tag tells a date from a number.
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        signed char cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        // The pointer members go with VT_BYREF. They refer to storage that belongs to someone
        // else, so writing through one changes the caller's variable.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        ULONG* pulVal;
        INT* pintVal;
        UINT* puintVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

// The V_ macros take a pointer to a VARIANT and expand to the member itself, so they can be
// assigned to. They neither check nor set the tag: storing through V_I4 must be paired with
// setting V_VT to VT_I4.
#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) ((V_VT(v) & VT_BYREF) != 0)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_I8(v) ((v)->llVal)
#define V_R8(v) ((v)->dblVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_ERROR(v) ((v)->scode)
#define V_DATE(v) ((v)->date)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_I4REF(v) ((v)->plVal)
#define V_R8REF(v) ((v)->pdblVal)
#define V_BOOLREF(v) ((v)->pboolVal)
#define V_DATEREF(v) ((v)->pdate)
#define V_BSTRREF(v) ((v)->pbstrVal)
#define V_UNKNOWNREF(v) ((v)->ppunkVal)
#define V_DISPATCHREF(v) ((v)->ppdispVal)
#define V_VARIANTREF(v) ((v)->pvarVal)
#define V_BYREF(v) ((v)->byref)

// For a call f(a, b, c), cArgs is 3 and rgvarg holds c, b, a, so the argument at position p is
// rgvarg[cArgs - 1 - p].
struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order: the last argument comes first
    // Names the first cNamedArgs entries of rgvarg. A property put passes its new value this way,
    // under DISPID_PROPERTYPUT.
    DISPID* rgdispidNamedArgs;
    // Counts named and positional arguments together.
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled in when a call answers DISP_E_EXCEPTION. By convention the three strings then belong to
// the caller, which frees them.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    // When not null, it is to be called before the other fields are read, since the callee has put
    // off filling them in.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Bit flags, so one call may ask for a method or a property get at once (0x3). The first three
// have the same values as INVOKEKIND, which lets a member's invkind be tested directly against
// such a mask.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// The same number as MEMBERID_NIL, with which ITypeInfo::GetDocumentation asks for the type
// itself, so -1 cannot serve as the id of a member there.
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
// Labels an argument in rgdispidNamedArgs; it is not the id of a member to call.
constexpr DISPID DISPID_PROPERTYPUT = -3;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    // Sits between month and day, so a positional initializer must supply it before wDay.
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

constexpr LCID LOCALE_NEUTRAL = 0;
// This and LOCALE_SYSTEM_DEFAULT are placeholders for a configured locale, not languages of their
// own.
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

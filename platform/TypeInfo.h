// Type descriptions: what a type library says about its classes, interfaces and enumerations.
//
// A type library (ITypeLib) holds an ordered list of type descriptions (ITypeInfo). Both are
// reference counted; a type description keeps its library alive, and the library keeps every
// description, so pointers handed out by the Get... members below stay valid for as long as the
// caller holds the description they came from. Everything is read-only once loaded and may be
// shared between threads.
#pragma once

#include "platform/Types.h"
#include "platform/Unknown.h"

struct ITypeLib;

inline constexpr IID IID_NULL = GUID_NULL;

// Index of a type description within its library, used to refer from one type to another.
using HREFTYPE = DWORD;
constexpr HREFTYPE HREFTYPE_NONE = 0xFFFFFFFFu;

enum TYPEKIND : INT {
    TKIND_ENUM = 0,
    TKIND_INTERFACE = 3,  // a dual interface: callable through its vtable and through IDispatch
    TKIND_DISPATCH = 4,   // dispatch-only: reachable only through IDispatch::Invoke
    TKIND_COCLASS = 5,
};

enum INVOKEKIND : INT {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
};

// Implemented-interface flags of a class.
constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;

// Type flags.
constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
constexpr WORD TYPEFLAG_FDUAL = 0x40;
constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// The type of an argument or result. `vt` is one of VT_BSTR, VT_I4, VT_R8, VT_DATE, VT_BOOL,
// VT_DISPATCH, VT_UNKNOWN, VT_VOID (no result), or VT_USERDEFINED, in which case `hrefType`
// names the enumeration (passed as a 32-bit integer) or interface (passed as a pointer).
struct TYPEDESC {
    VARTYPE vt;
    HREFTYPE hrefType;
};

// One argument: its name (empty for a property setter's value) and type.
struct PARAMDESC {
    LPCOLESTR name;
    TYPEDESC type;
};

// One member of an interface. Arguments are listed in call order and do not include the result,
// which the vtable function receives as one more pointer argument unless `result.vt` is VT_VOID.
// `vtableSlot` counts functions from the start of the vtable (IUnknown's QueryInterface is 0);
// it is -1 for members of a dispatch-only interface.
struct FUNCDESC {
    MEMBERID memid;
    INVOKEKIND invkind;
    SHORT vtableSlot;
    SHORT cParams;
    const PARAMDESC* params;
    TYPEDESC result;
    LPCOLESTR name;
    LPCOLESTR helpString;  // empty when the member has none
};

// One constant of an enumeration.
struct VARDESC {
    LPCOLESTR name;
    LONG value;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    WORD cFuncs;      // members of an interface
    WORD cVars;       // constants of an enumeration
    WORD cImplTypes;  // interfaces of a class
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};

struct ITypeInfo : IUnknown {
    // Fills *attr. E_POINTER for a null pointer.
    virtual HRESULT GetTypeAttr(TYPEATTR* attr) = 0;
    // The index-th member (vtable order). TYPE_E_ELEMENTNOTFOUND past the end.
    virtual HRESULT GetFuncDesc(UINT index, const FUNCDESC** desc) = 0;
    // The index-th constant of an enumeration. TYPE_E_ELEMENTNOTFOUND past the end.
    virtual HRESULT GetVarDesc(UINT index, const VARDESC** desc) = 0;
    // The reference to the index-th interface of a class, and its flags.
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
    // The type a TYPEDESC or an implemented-interface reference names (AddRef'd).
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
    // MEMBERID_NIL (-1) asks for the type itself; otherwise the first member with that id.
    // Each out pointer may be null; strings are new BSTRs, null when the text is empty.
    virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* helpString, DWORD* helpContext,
                                     BSTR* helpFile) = 0;
    // Member names to their dispatch id, later names to argument positions (see Dispatch.h).
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    // Calls a member of `instance` (an interface pointer of this type), see DispInvoke.
    virtual HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;
    // The library that holds this type (AddRef'd) and the type's index in it.
    virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
};

constexpr MEMBERID MEMBERID_NIL = -1;

struct ITypeLib : IUnknown {
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
    // TYPE_E_ELEMENTNOTFOUND when no type carries that GUID.
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR* attr) = 0;
    // index -1 documents the library itself, otherwise the index-th type.
    virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* helpString, DWORD* helpContext,
                                     BSTR* helpFile) = 0;
};

// Loading and registering type libraries.
//
// A type library travels inside a shared library as a resource: the shared library exports
//
//     extern "C" HRESULT DllGetResource(const char* type, UINT id, const void** data, size_t*
//     size);
//
// which hands out constant bytes that live as long as the shared library is loaded (S_OK), or
// answers TYPE_E_ELEMENTNOTFOUND. The type library is resource type "TYPELIB", id 1. Its bytes are
// a text, one record per line, fields separated by TAB, lines ending in LF:
//
//     CVTLB1
//     library   {libid}  NAME  MAJOR.MINOR  LCID  HELPSTRING  HELPFILE
//     coclass   {clsid}  NAME  HELPSTRING
//     implements  INTERFACE-NAME  FLAGS            (FLAGS: "", "default", "source",
//     "default,source") interface {iid}    NAME  HELPSTRING  dual|dispatch member    DISPID
//     get|put|method  NAME  RESULT  HELPSTRING  [ARGNAME:TYPE]... enum      {guid}   NAME
//     HELPSTRING constant  NAME  VALUE
//
// "implements", "member" and "constant" belong to the nearest type record above them. TYPE and
// RESULT are BSTR, LONG, DOUBLE, DATE, BOOL, IDispatch, IUnknown, void (results only) or the name
// of an enumeration or interface of the same library. Members of a dual interface take vtable
// slots in the order listed, after the seven of IUnknown and IDispatch.
//
// Registration keeps, below the registry's classes root:
//     TypeLib\{libid}\MAJOR.MINOR            = help string (or name)
//     TypeLib\{libid}\MAJOR.MINOR\FLAGS      = "0"
//     TypeLib\{libid}\MAJOR.MINOR\HELPDIR    = help directory
//     TypeLib\{libid}\MAJOR.MINOR\LCID\linux64 = full path of the file (LCID in hex, "0")
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/TypeInfo.h"

extern "C" {

// Loads the type library resource of the shared library at `file` (dlopen; the file may be the
// caller's own module). TYPE_E_CANTLOADLIBRARY when the file cannot be loaded or carries no
// library, TYPE_E_INVALIDSTATE when the library text is damaged or holds more than a type
// description can count (limits in platform/TypeLibText.h).
HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** lib);

// Loads the library registered for (libid, major.minor, lcid). TYPE_E_LIBNOTREGISTERED when
// the registry has no path for it; otherwise as LoadTypeLib.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib);

// Writes the registry keys above for `lib`, found at `fullPath`; `helpDir` may be null.
HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir);

// Removes TypeLib\{libid}\MAJOR.MINOR, and TypeLib\{libid} when no other version remains.
// S_OK when nothing was registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid);
}

namespace corvelin {

// Parses library text (the format above) held in memory. The text is copied.
HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** lib);

}  // namespace corvelin

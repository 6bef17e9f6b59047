// Object creation by class id or ProgID, class-id texts, and the task memory allocator.
//
// Classes are found in the registry (platform/Registry.h): a ProgID key holds its class id in
// its `CLSID` subkey, and `CLSID\{clsid}\InprocServer32` names the in-process server library.
// A server library is loaded once per process (dlopen with RTLD_NOW | RTLD_LOCAL) and asked
// through its exported `DllGetClassObject`; it stays loaded until CoFreeUnusedLibraries finds that
// its exported `DllCanUnloadNow` answers S_OK. All functions may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"
#include "platform/Unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// The entry points an in-process server library exports (C linkage, by these names).
using PFN_DLLGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using PFN_DLLCANUNLOADNOW = HRESULT (*)();

extern "C" {

// The class id registered for a ProgID: the default value of `<ProgID>\CLSID`, following
// `<ProgID>\CurVer` when a key has no CLSID of its own. CO_E_CLASSSTRING for an unknown ProgID,
// REGDB_E_CLASSNOTREG when the key holds no usable class id, REGDB_E_READREGDB for a damaged
// registry, E_INVALIDARG for null arguments. *clsid is GUID_NULL on failure.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);

// The ProgID registered for a class (`CLSID\{clsid}\ProgID`), in a new string from
// CoTaskMemAlloc. REGDB_E_CLASSNOTREG when there is none (*progId null), E_OUTOFMEMORY,
// E_INVALIDARG for a null progId.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// A class id from its braced text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in either
// case), or else from a registered ProgID. CO_E_CLASSSTRING when the text is neither.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

// Writes the braced upper-case text of guid with its terminating zero into buffer (39
// characters). Returns the characters written including the zero, or 0 when buffer is null or
// holds fewer than 39 characters.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity);

// The class object of an in-process server, asked for riid. *object is null on failure:
// E_INVALIDARG for a null object, REGDB_E_CLASSNOTREG when the class has no InprocServer32
// library or context lacks CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND when the library cannot be
// loaded, CO_E_ERRORINDLL when it exports no DllGetClassObject, else DllGetClassObject's result.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);

// A new object: the class object's IClassFactory::CreateInstance(outer, riid, object). Fails as
// CoGetClassObject or CreateInstance; *object is null on failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object);

// Unloads every server library whose DllCanUnloadNow answers S_OK and that no call of
// CoGetClassObject or CoCreateInstance is using at the moment. Call it where no other thread can
// still be returning from a server's code (an object's last Release, say): apartment objects are
// released on their own thread, which is where this belongs too.
void CoFreeUnusedLibraries();

// The allocator for memory that crosses the object boundary (malloc-compatible semantics).
void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* memory, std::size_t size);
void CoTaskMemFree(void* memory);
}

namespace corvelin {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex: the registry's form.
std::string GuidToString(REFGUID guid);

// Parses the braced form (hex digits in either case; the braces may also be left out). False,
// *guid untouched, for anything else.
bool GuidFromString(std::string_view text, GUID* guid);

}  // namespace corvelin

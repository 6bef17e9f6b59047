/*
 * Turns class ids and ProgIDs into live objects by way of the registry and the server libraries it
 * names. A ProgID leads to a class id, the class id to a library path, and CServerLibraryTable
 * passes that library's DllGetClassObject to a callback. The exports that return an HRESULT clear
 * their output before the work starts and run it inside Guarded, so callers get a result code
 * instead of an exception. Text is narrow inside and UTF-16 at the exports.
 */
#include "platform/ObjectRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "platform/CodePage.h"
#include "platform/HexDigit.h"
#include "platform/Registry.h"
#include "platform/ServerLibraryTable.h"

namespace corvelin {

namespace {

constexpr std::size_t GUID_TEXT_LENGTH = 36;  // without braces
constexpr int BRACED_GUID_CHARS = 39;         // with braces and the terminating zero
// Bounds the CurVer chain, which a hand-edited registry could make circular.
constexpr int MAX_CURVER_HOPS = 4;

// Reads `count` hex digits at `text[*pos]` into `value`.
bool ReadHex(std::string_view text, std::size_t* pos, int count, std::uint32_t* value) {
    *value = 0;
    // Each digit shifts the value by four bits: "1F" gives 1, then 31. The caller must know that
    // count characters remain, which GuidFromString ensures by its length test, and count may be
    // at most 8 to fit 32 bits.
    for (int i = 0; i < count; ++i, ++*pos) {
        const int digit = HexDigitValue(text[*pos]);
        if (digit < 0) {
            return false;
        }
        *value = (*value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

bool ReadHyphen(std::string_view text, std::size_t* pos) {
    // The position moves on even when the character is not a hyphen; the caller's && chain then
    // stops reading.
    return text[(*pos)++] == '-';
}

// S_OK with the value, S_FALSE when the key or value is absent, REGDB_E_READREGDB when the
// registry cannot be read.
HRESULT LookUp(std::string_view key, std::string_view name, std::string* data) {
    std::shared_ptr<const registry::CRegistryTree> tree;
    const HRESULT hr = registry::Snapshot(&tree);
    if (FAILED(hr)) {
        return hr;
    }
    // FAILED does not catch S_FALSE, so callers compare with S_OK before they use the data.
    return tree->QueryValue(key, name, data) ? S_OK : S_FALSE;
}

HRESULT ResolveProgId(const std::string& progId, CLSID* clsid) {
    std::shared_ptr<const registry::CRegistryTree> snapshot;
    const HRESULT hr = registry::Snapshot(&snapshot);
    if (FAILED(hr)) {
        return hr;
    }
    // The whole chain is followed in this one snapshot, so an edit made meanwhile cannot mix two
    // states of the registry.
    const registry::CRegistryTree& tree = *snapshot;
    // A ProgID names one key; a backslash would let it reach into other keys.
    if (!registry::CRegistryTree::IsValidKeyName(progId) || !tree.KeyExists(progId)) {
        return CO_E_CLASSSTRING;
    }
    std::string current = progId;
    // Up to five keys are examined, the first and four successors. If App has no CLSID but its
    // CurVer says App.2, hop 0 moves on and hop 1 reads App.2\CLSID. A circle such as A, B, A runs
    // out after hop 4 and gives REGDB_E_CLASSNOTREG.
    for (int hop = 0; hop <= MAX_CURVER_HOPS; ++hop) {
        std::string text;
        if (tree.QueryValue(current + "\\CLSID", "", &text)) {
            // A CLSID value that is present but malformed ends the search; CurVer is not tried
            // then.
            return GuidFromString(text, clsid) ? S_OK : REGDB_E_CLASSNOTREG;
        }
        std::string next;
        if (!tree.QueryValue(current + "\\CurVer", "", &next) ||
            !registry::CRegistryTree::IsValidKeyName(next)) {
            break;
        }
        current = next;
    }
    return REGDB_E_CLASSNOTREG;
}

// Runs `call` with the DllGetClassObject of the class's in-process server, the library pinned.
HRESULT UseServerOf(REFCLSID clsid, DWORD context,
                    const std::function<HRESULT(PFN_DLLGETCLASSOBJECT)>& call) {
    // Only this one bit counts: CLSCTX_ALL (0x17) passes, CLSCTX_LOCAL_SERVER (0x4) alone does
    // not.
    if ((context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;  // only in-process servers exist here
    }
    std::string path;
    const HRESULT hr = LookUp("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "", &path);
    // An absent or empty path means the class is not registered, while a registry that cannot be
    // read keeps its own error code.
    if (hr != S_OK || path.empty()) {
        return FAILED(hr) ? hr : REGDB_E_CLASSNOTREG;
    }
    return CServerLibraryTable::Instance().Use(path, call);
}

// Runs an automation entry point; memory exhaustion inside it becomes E_OUTOFMEMORY.
template <typename Body>
HRESULT Guarded(const Body& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace

std::string GuidToString(REFGUID guid) {
    char text[BRACED_GUID_CHARS];
    // The first two bytes of Data4 form the fourth group and the other six the last. Zero padding
    // keeps the text at 38 characters for every value.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

bool GuidFromString(std::string_view text, GUID* guid) {
    // Both braces must be there: with only one, the text has 37 characters and fails the next
    // test.
    if (text.size() == GUID_TEXT_LENGTH + 2 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, GUID_TEXT_LENGTH);
    }
    // The reads below consume exactly 32 digits and 4 hyphens, so this test is what keeps them
    // inside the text.
    if (text.size() != GUID_TEXT_LENGTH) {
        return false;
    }
    GUID parsed{};
    std::size_t pos = 0;
    std::uint32_t value = 0;
    bool ok = ReadHex(text, &pos, 8, &parsed.Data1) && ReadHyphen(text, &pos);
    ok = ok && ReadHex(text, &pos, 4, &value) && ReadHyphen(text, &pos);
    // After a failed read this value is meaningless, but parsed is copied out only when ok holds
    // at the end.
    parsed.Data2 = static_cast<std::uint16_t>(value);
    ok = ok && ReadHex(text, &pos, 4, &value) && ReadHyphen(text, &pos);
    parsed.Data3 = static_cast<std::uint16_t>(value);
    for (int i = 0; ok && i < 8; ++i) {
        // The last hyphen stands between the second and third bytes of Data4.
        if (i == 2) {
            ok = ReadHyphen(text, &pos);
        }
        ok = ok && ReadHex(text, &pos, 2, &value);
        parsed.Data4[i] = static_cast<std::uint8_t>(value);
    }
    if (ok) {
        *guid = parsed;
    }
    return ok;
}

}  // namespace corvelin

extern "C" {

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (progId == nullptr || clsid == nullptr) {
        return E_INVALIDARG;
    }
    *clsid = GUID_NULL;
    return corvelin::Guarded(
        [&] { return corvelin::ResolveProgId(corvelin::ToNarrow(progId), clsid); });
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (progId == nullptr) {
        return E_INVALIDARG;
    }
    *progId = nullptr;
    return corvelin::Guarded([&] {
        std::string narrow;
        HRESULT hr =
            corvelin::LookUp("CLSID\\" + corvelin::GuidToString(clsid) + "\\ProgID", "", &narrow);
        if (hr != S_OK) {
            return FAILED(hr) ? hr : REGDB_E_CLASSNOTREG;
        }
        const std::u16string wide = corvelin::ToWide(narrow);
        // The extra unit holds the terminating zero, so a ProgID of 10 characters takes 11 units.
        // The caller owns the block and frees it with CoTaskMemFree.
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
        if (copy == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
        *progId = copy;
        return S_OK;
    });
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (clsid == nullptr) {
        return E_INVALIDARG;
    }
    *clsid = GUID_NULL;
    if (text == nullptr) {
        return CO_E_CLASSSTRING;
    }
    return corvelin::Guarded([&] {
        const std::string narrow = corvelin::ToNarrow(text);
        // The first character alone decides: braced text is never tried as a ProgID, and a class
        // id without braces is looked up as one, although GuidFromString would accept it.
        if (!narrow.empty() && narrow.front() == '{') {
            return corvelin::GuidFromString(narrow, clsid) ? S_OK : CO_E_CLASSSTRING;
        }
        // Every failure of the lookup, an unreadable registry included, is reported as
        // CO_E_CLASSSTRING.
        return SUCCEEDED(CLSIDFromProgID(text, clsid)) ? S_OK : CO_E_CLASSSTRING;
    });
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity) {
    if (buffer == nullptr || capacity < corvelin::BRACED_GUID_CHARS) {
        return 0;
    }
    const std::string text = corvelin::GuidToString(guid);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The text holds only ASCII characters, so widening each one gives correct UTF-16.
        buffer[i] = static_cast<OLECHAR>(text[i]);
    }
    buffer[text.size()] = 0;
    return corvelin::BRACED_GUID_CHARS;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*reserved*/, REFIID riid,
                         void** object) {
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    return corvelin::Guarded([&] {
        return corvelin::UseServerOf(clsid, context, [&](PFN_DLLGETCLASSOBJECT getClassObject) {
            return getClassObject(clsid, riid, object);
        });
    });
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) {
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    // The factory is used and released while the library is pinned: a factory reference alone
    // does not keep a server from answering DllCanUnloadNow with S_OK.
    return corvelin::Guarded([&] {
        return corvelin::UseServerOf(clsid, context, [&](PFN_DLLGETCLASSOBJECT getClassObject) {
            IClassFactory* factory = nullptr;
            HRESULT hr =
                getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
            // A server that reports success but leaves the pointer null gives E_UNEXPECTED instead
            // of a call through null.
            if (FAILED(hr) || factory == nullptr) {
                return FAILED(hr) ? hr : E_UNEXPECTED;
            }
            hr = factory->CreateInstance(outer, riid, object);
            factory->Release();
            // A server may have written to the output before it failed, so it is cleared again.
            if (FAILED(hr)) {
                *object = nullptr;
            }
            return hr;
        });
    });
}

void CoFreeUnusedLibraries() {
    try {
        corvelin::CServerLibraryTable::Instance().FreeUnused();
    } catch (...) {
        // Nothing to report through; the libraries simply stay loaded.
    }
}

void* CoTaskMemAlloc(std::size_t size) {
    return std::malloc(size);
}

void* CoTaskMemRealloc(void* memory, std::size_t size) {
    // When this returns null for lack of memory, the old block is still allocated, so the caller
    // must keep the old pointer until the call succeeds.
    return std::realloc(memory, size);
}

void CoTaskMemFree(void* memory) {
    std::free(memory);
}
}

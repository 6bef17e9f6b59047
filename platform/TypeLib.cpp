/*
 * Loads type libraries from files or text, and keeps the registry entries that lead from a
 * library's GUID, version and language to its file. LoadRegTypeLib turns a registry entry into a
 * path for LoadTypeLib, which reads the text and passes it to LoadTypeLibFromText for parsing.
 * RegisterTypeLib writes the entries that LoadRegTypeLib looks up, and UnRegisterTypeLib removes
 * them. They share the key helpers, so a change to the key format affects them all.
 */
#include "platform/TypeLib.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ObjectRuntime.h"
#include "platform/Registry.h"
#include "platform/RegistryTree.h"
#include "platform/TypeLibText.h"
#include "platform/TypeLibrary.h"

namespace {

using ResourceFunction = HRESULT (*)(const char* type, UINT id, const void** data, size_t* size);

constexpr UINT TYPELIB_RESOURCE = 1;
constexpr std::string_view TEXT_MAGIC = "CVTLB1";

// The library text carried by the shared library at `path`, or a plain library text file.
bool ReadLibraryText(const std::string& path, std::string& text) {
    // A file that dlopen accepts is judged by its resource alone: if it has none, the result is
    // false and the plain-text reading below is not tried.
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        ResourceFunction resource =
            reinterpret_cast<ResourceFunction>(dlsym(handle, "DllGetResource"));
        const void* data = nullptr;
        size_t size = 0;
        bool found = resource != nullptr &&
                     resource("TYPELIB", TYPELIB_RESOURCE, &data, &size) == S_OK && data != nullptr;
        if (found) {
            // Copied before dlclose, which may unmap the memory that data points into.
            text.assign(static_cast<const char*>(data), size);
        }
        dlclose(handle);
        return found;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A file shorter than the mark compares unequal, so one holding just "CVTLB" is refused like
    // any other foreign file.
    return text.compare(0, TEXT_MAGIC.size(), TEXT_MAGIC) == 0;
}

// Both numbers are written in hexadecimal: major 1, minor 10 gives "1.a". The longest result,
// "ffff.ffff", takes 10 of the 16 bytes with its terminator.
std::string VersionKey(REFGUID libid, WORD major, WORD minor) {
    char version[16];
    std::snprintf(version, sizeof version, "%x.%x", major, minor);
    return "TypeLib\\" + corvelin::GuidToString(libid) + "\\" + version;
}

// Hexadecimal without prefix or padding, so 1033 becomes "409" and 0 becomes "0".
std::string LcidName(LCID lcid) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", lcid);
    return text;
}

// Takes ownership of the BSTR and frees it, so the caller must not use text afterwards.
std::string Narrow(BSTR text) {
    std::string out = corvelin::BstrToNarrow(text);
    SysFreeString(text);
    return out;
}

}  // namespace

namespace corvelin {

HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** lib) {
    if (lib == nullptr) {
        return E_POINTER;
    }
    *lib = nullptr;
    STypeLibData data;
    // A parse failure is returned as it is, with *lib still null.
    HRESULT hr = ParseTypeLibText(text, data);
    return FAILED(hr) ? hr : CTypeLibrary::Create(std::move(data), lib);
}

}  // namespace corvelin

extern "C" HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** lib) {
    if (lib == nullptr) {
        return E_POINTER;
    }
    *lib = nullptr;
    std::string text;
    try {
        std::string path = corvelin::ToNarrow(file);
        if (path.empty() || !ReadLibraryText(path, text)) {
            return TYPE_E_CANTLOADLIBRARY;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return corvelin::LoadTypeLibFromText(text, lib);
}

extern "C" HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                  ITypeLib** lib) {
    if (lib == nullptr) {
        return E_POINTER;
    }
    *lib = nullptr;
    try {
        std::string path;
        std::string key = VersionKey(libid, major, minor) + "\\" + LcidName(lcid) + "\\linux64";
        // The lookup is exact: no other version or language is tried when this key has no path.
        // For version 1.0 and language 1033 the key ends in "\\1.0\\409\\linux64".
        if (!corvelin::registry::QueryValue(key, "", &path) || path.empty()) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        return LoadTypeLib(corvelin::ToWide(path).c_str(), lib);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
    if (lib == nullptr || fullPath == nullptr) {
        return E_INVALIDARG;
    }
    TLIBATTR attr{};
    BSTR name = nullptr;
    BSTR help = nullptr;
    if (FAILED(lib->GetLibAttr(&attr)) ||
        FAILED(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr))) {
        return E_INVALIDARG;
    }
    try {
        std::string title = Narrow(help);
        std::string libraryName = Narrow(name);
        std::string key = VersionKey(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum);
        std::string path = corvelin::ToNarrow(fullPath);
        std::string dir = corvelin::ToNarrow(helpDir);
        return corvelin::registry::Edit([&](corvelin::registry::CRegistryTree& tree) {
            // The library's help text serves as its title, and its name stands in when there is no
            // help text. Each later value is written only if the one before it succeeded, and the
            // first failure is what the edit returns.
            HRESULT hr = tree.SetValue(key, "", title.empty() ? libraryName : title);
            if (SUCCEEDED(hr)) {
                hr = tree.SetValue(key + "\\FLAGS", "", "0");
            }
            if (SUCCEEDED(hr)) {
                hr = tree.SetValue(key + "\\HELPDIR", "", dir);
            }
            if (SUCCEEDED(hr)) {
                hr = tree.SetValue(key + "\\" + LcidName(attr.lcid) + "\\linux64", "", path);
            }
            return hr;
        });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

extern "C" HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID) {
    try {
        std::string libraryKey = "TypeLib\\" + corvelin::GuidToString(libid);
        std::string key = VersionKey(libid, major, minor);
        return corvelin::registry::Edit([&](corvelin::registry::CRegistryTree& tree) {
            // Removes the version with everything below it, whichever languages are registered
            // there; the LCID argument plays no part.
            HRESULT hr = tree.DeleteTree(key);
            // The GUID's own key goes once its last version has gone. With 1.0 and 2.0 registered,
            // removing 1.0 leaves it in place, and removing 2.0 then takes it away too.
            if (SUCCEEDED(hr) && tree.KeyExists(libraryKey) &&
                tree.SubkeyNames(libraryKey).empty()) {
                hr = tree.DeleteTree(libraryKey);
            }
            return hr;
        });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

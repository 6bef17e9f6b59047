/*
 * Serves class factories, registration and type descriptions from two tables handed over by Init,
 * which has to run before lookups can find anything. Factories and type descriptions are created
 * on first request under m_mutex, kept with one reference owned by the module, and given back in
 * Term. Registration runs the class scripts first and turns to the type library only when they
 * succeed. Resource lookups take no lock, so they can also be made while the mutex is held.
 */
#include "component/Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>

#include "component/ClassFactory.h"
#include "component/RegistrationScript.h"
#include "platform/CodePage.h"
#include "platform/TypeLib.h"

namespace corvelin {
namespace {

// Same value as IDR_TYPELIB in Resource.h. A table listing its library under another id counts as
// having none.
constexpr UINT TYPELIB_RESOURCE = 1;
// The version GetTypeInfo asks the registry for; unregistering takes the version from the carried
// library instead.
constexpr WORD TYPELIB_MAJOR = 1;
constexpr WORD TYPELIB_MINOR = 0;

// "/opt/x/a.so" gives "/opt/x", "/a.so" keeps its slash and gives "/", and a bare "a.so" gives
// ".".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// Built on the first call, which the language makes thread-safe; its destructor runs Term at
// unload or exit.
CModule& Module() {
    static CModule module;
    return module;
}

CModule::~CModule() {
    Term();
}

void CModule::Init(SObjectMapEntry* objectMap, const SResource* resources) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_objectMap = objectMap;
    m_resources = resources;
}

void CModule::Term() {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (SObjectMapEntry* entry = m_objectMap; entry && entry->classId; ++entry) {
        if (entry->factory != nullptr) {
            entry->factory->Release();
            // Cleared so that a second Term, such as the destructor's, does not release the
            // factory again.
            entry->factory = nullptr;
        }
    }
    for (STypeInfoEntry& cached : m_typeInfos) {
        cached.info->Release();
    }
    m_typeInfos.clear();
}

HRESULT CModule::GetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    for (SObjectMapEntry* entry = m_objectMap; entry && entry->classId; ++entry) {
        if (*entry->classId != clsid) {
            continue;
        }
        IClassFactory* factory = nullptr;
        {
            // Factory requests may come from any thread; the first one creates the factory.
            std::lock_guard<std::mutex> guard(m_mutex);
            if (entry->factory == nullptr) {
                entry->factory = CClassFactory::Create(entry->createInstance);
            }
            factory = entry->factory;
            if (factory == nullptr) {
                return E_OUTOFMEMORY;
            }
            // This reference is taken under the lock so that a Term on another thread cannot
            // destroy the factory before QueryInterface runs outside it.
            factory->AddRef();
        }
        HRESULT hr = factory->QueryInterface(riid, object);
        // Drops only the local reference; on success the caller holds the one QueryInterface
        // added.
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CModule::RegisterServer() {
    HRESULT hr = RunRegistrationScripts(true);
    // Classes have no component categories to register.
    return SUCCEEDED(hr) ? RegisterTypeLibrary() : hr;
}

HRESULT CModule::UnregisterServer() {
    HRESULT hr = RunRegistrationScripts(false);
    return SUCCEEDED(hr) ? UnregisterTypeLibrary() : hr;
}

HRESULT CModule::RunRegistrationScripts(bool registering) {
    std::string path = ModulePath();
    for (SObjectMapEntry* entry = m_objectMap; entry && entry->classId; ++entry) {
        const void* data = nullptr;
        size_t size = 0;
        // A class whose script is missing from the resource table fails here with
        // TYPE_E_ELEMENTNOTFOUND and ends the run too.
        HRESULT hr = GetResource(RT_REGISTRY, entry->registryScript, &data, &size);
        if (SUCCEEDED(hr)) {
            hr =
                CRegistrationScript::Run({static_cast<const char*>(data), size}, path, registering);
        }
        if (FAILED(hr)) {
            return hr;  // the first failure stops the classes that follow
        }
    }
    return S_OK;
}

HRESULT CModule::RegisterTypeLibrary() {
    const void* data = nullptr;
    size_t size = 0;
    // Only the resource's presence matters here; the library itself is loaded through the module's
    // path.
    if (FAILED(GetResource(RT_TYPELIB, TYPELIB_RESOURCE, &data, &size))) {
        return S_OK;  // a module without a type library has nothing to register
    }
    try {
        std::string path = ModulePath();
        std::u16string widePath = ToWide(path);
        ITypeLib* lib = nullptr;
        HRESULT hr = LoadTypeLib(widePath.c_str(), &lib);
        if (SUCCEEDED(hr)) {
            hr = RegisterTypeLib(lib, widePath.c_str(), ToWide(DirectoryOf(path)).c_str());
            lib->Release();
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CModule::UnregisterTypeLibrary() {
    const void* data = nullptr;
    size_t size = 0;
    if (FAILED(GetResource(RT_TYPELIB, TYPELIB_RESOURCE, &data, &size))) {
        return S_OK;
    }
    ITypeLib* lib = nullptr;
    // The library's identity comes from the carried text, so no file has to be found to unregister
    // it.
    HRESULT hr = LoadTypeLibFromText({static_cast<const char*>(data), size}, &lib);
    if (FAILED(hr)) {
        return hr;
    }
    TLIBATTR attr{};
    lib->GetLibAttr(&attr);
    lib->Release();
    return UnRegisterTypeLib(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid);
}

HRESULT CModule::GetResource(const char* type, UINT id, const void** data, size_t* size) const {
    if (type == nullptr || data == nullptr || size == nullptr) {
        return E_POINTER;
    }
    *data = nullptr;
    *size = 0;
    for (const SResource* resource = m_resources; resource && resource->type; ++resource) {
        // Type and id must both match, since ids repeat across types: IDR_TYPELIB and IDR_VERSION
        // are both 1. The type is compared as text, so callers may pass their own string. The
        // bytes handed out are the table's own, not a copy.
        if (resource->id == id && std::strcmp(resource->type, type) == 0) {
            *data = resource->data.data();
            *size = resource->data.size();
            return S_OK;
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT CModule::GetTypeInfo(REFGUID libid, REFIID iid, ITypeInfo** info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    *info = nullptr;
    // Held through the load, so two threads asking for the same interface cannot both add it to
    // the cache.
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const STypeInfoEntry& cached : m_typeInfos) {
        if (cached.libid == libid && cached.iid == iid) {
            cached.info->AddRef();
            *info = cached.info;
            return S_OK;
        }
    }
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadRegTypeLib(libid, TYPELIB_MAJOR, TYPELIB_MINOR, LOCALE_NEUTRAL, &lib);
    if (FAILED(hr)) {
        // Unregistered use: the library this module carries, when it is the one asked for.
        const void* data = nullptr;
        size_t size = 0;
        if (SUCCEEDED(GetResource(RT_TYPELIB, TYPELIB_RESOURCE, &data, &size)) &&
            SUCCEEDED(LoadTypeLibFromText({static_cast<const char*>(data), size}, &lib))) {
            TLIBATTR attr{};
            lib->GetLibAttr(&attr);
            // A carried library with another id is dropped, and the caller then gets the registry
            // lookup's failure, still in hr.
            if (attr.guid != libid) {
                lib->Release();
                lib = nullptr;
            }
        }
        if (lib == nullptr) {
            return hr;
        }
    }
    ITypeInfo* found = nullptr;
    hr = lib->GetTypeInfoOfGuid(iid, &found);
    lib->Release();
    if (FAILED(hr)) {
        return hr;
    }
    try {
        // The cache takes over the reference from GetTypeInfoOfGuid; the AddRef below is the
        // caller's. Failures are not cached, so a later call tries again.
        m_typeInfos.push_back(STypeInfoEntry{libid, iid, found});
    } catch (const std::bad_alloc&) {
        found->Release();
        return E_OUTOFMEMORY;
    }
    found->AddRef();
    *info = found;
    return S_OK;
}

std::string CModule::ModulePath() {
    Dl_info where{};
    // Looking up the address of a function in this library yields the library's own file, not the
    // host program's. An unknown address gives an empty path.
    if (dladdr(reinterpret_cast<void*>(&CModule::ModulePath), &where) == 0 ||
        where.dli_fname == nullptr) {
        return std::string();
    }
    char resolved[PATH_MAX];
    // Links and relative parts are resolved when possible; otherwise the loader's name is used as
    // it stands.
    return realpath(where.dli_fname, resolved) ? std::string(resolved) : where.dli_fname;
}

}  // namespace corvelin

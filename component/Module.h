// The server module: lock count, object map, resources, class factories, registration and the
// cache of type descriptions. Each server library has exactly one, reached through Module().
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "component/ObjectMap.h"
#include "component/Resource.h"
#include "platform/TypeInfo.h"

namespace corvelin {

class CModule {
public:
    CModule() = default;
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;
    ~CModule();

    // Module start: the object map (ended by an empty entry) and the resource table (ended by
    // an entry with a null type) stay owned by the caller and must outlive the module.
    void Init(SObjectMapEntry* objectMap, const SResource* resources);
    // Module stop: releases the cached class factories and type descriptions. Idempotent.
    void Term();

    // Live objects and factory locks. Changed atomically: any thread may ask.
    void Lock() { m_lockCount.fetch_add(1, std::memory_order_relaxed); }
    void Unlock() { m_lockCount.fetch_sub(1, std::memory_order_acq_rel); }
    LONG LockCount() const { return m_lockCount.load(std::memory_order_acquire); }

    // DllGetClassObject: E_POINTER, CLASS_E_CLASSNOTAVAILABLE, or the factory's QueryInterface.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object);
    // DllCanUnloadNow: S_OK with no live objects and no factory locks, S_FALSE otherwise.
    HRESULT CanUnloadNow() const { return LockCount() == 0 ? S_OK : S_FALSE; }
    // DllRegisterServer / DllUnregisterServer: every class in map order, then the type library;
    // the first failure stops the run and is returned.
    HRESULT RegisterServer();
    HRESULT UnregisterServer();

    // DllGetResource: S_OK with the bytes, TYPE_E_ELEMENTNOTFOUND for an unknown resource.
    HRESULT GetResource(const char* type, UINT id, const void** data, size_t* size) const;

    // The type description of interface `iid` in library `libid` (version 1.0), loaded on first
    // use from the registered library (or, when none is registered, from this module's file) and
    // kept until the module stops. The result is AddRef'd.
    HRESULT GetTypeInfo(REFGUID libid, REFIID iid, ITypeInfo** info);

    // Full path of the file this module was loaded from.
    static std::string ModulePath();

private:
    struct STypeInfoEntry {
        GUID libid;
        IID iid;
        ITypeInfo* info;
    };

    // Each class's script in map order, registering or unregistering; stops at the first failure.
    HRESULT RunRegistrationScripts(bool registering);
    HRESULT RegisterTypeLibrary();
    HRESULT UnregisterTypeLibrary();

    std::atomic<LONG> m_lockCount{0};
    std::mutex m_mutex;  // guards the first creation of factories and type descriptions
    SObjectMapEntry* m_objectMap = nullptr;
    const SResource* m_resources = nullptr;
    std::vector<STypeInfoEntry> m_typeInfos;
};

CModule& Module();

}  // namespace corvelin

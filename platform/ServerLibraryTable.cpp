#include "platform/ServerLibraryTable.h"

#include <dlfcn.h>

namespace corvelin {

CServerLibraryTable& CServerLibraryTable::Instance() {
    // Never destroyed: libraries still loaded at exit stay loaded, and calls from other
    // threads' exit paths still find a table.
    static auto* table = new CServerLibraryTable();
    return *table;
}

HRESULT CServerLibraryTable::Use(const std::string& path,
                                 const std::function<HRESULT(PFN_DLLGETCLASSOBJECT)>& call) {
    CEntry* entry = nullptr;
    const HRESULT hr = Pin(path, &entry);
    if (FAILED(hr)) {
        return hr;
    }
    struct CUnpin {
        CServerLibraryTable* m_table;
        CEntry* m_entry;
        ~CUnpin() { m_table->Unpin(m_entry); }
    } unpin{this, entry};
    return call(entry->m_getClassObject);
}

HRESULT CServerLibraryTable::Pin(const std::string& path, CEntry** pinned) {
    std::lock_guard<std::mutex> hold(m_mutex);
    CEntry* entry = nullptr;
    for (const auto& candidate : m_entries) {
        if (candidate->m_path == path) {
            entry = candidate.get();
            break;
        }
    }
    if (entry == nullptr) {
        const HRESULT hr = Load(path, &entry);
        if (FAILED(hr)) {
            return hr;
        }
    }
    ++entry->m_pins;
    *pinned = entry;
    return S_OK;
}

void CServerLibraryTable::Unpin(CEntry* entry) {
    std::lock_guard<std::mutex> hold(m_mutex);
    --entry->m_pins;
}

// Called with the lock held, so that two threads asking for the same library at once load it
// only once.
HRESULT CServerLibraryTable::Load(const std::string& path, CEntry** loaded) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return CO_E_DLLNOTFOUND;
    }
    for (const auto& existing : m_entries) {
        // Another spelling of a path we hold: keep one entry (and one dlopen reference) only.
        if (existing->m_handle == handle) {
            dlclose(handle);
            *loaded = existing.get();
            return S_OK;
        }
    }
    auto entry = std::make_unique<CEntry>();
    entry->m_getClassObject =
        reinterpret_cast<PFN_DLLGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    if (entry->m_getClassObject == nullptr) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    entry->m_canUnloadNow = reinterpret_cast<PFN_DLLCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    entry->m_path = path;
    entry->m_handle = handle;
    *loaded = entry.get();
    m_entries.push_back(std::move(entry));
    return S_OK;
}

void CServerLibraryTable::FreeUnused() {
    std::vector<void*> unload;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            CEntry& entry = **it;
            if (entry.m_pins == 0 && entry.m_canUnloadNow != nullptr &&
                entry.m_canUnloadNow() == S_OK) {
                unload.push_back(entry.m_handle);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: a library's destructors may call back into the runtime. A thread that
    // asks for the library meanwhile loads it afresh and only gains a second reference.
    for (void* handle : unload) {
        dlclose(handle);
    }
}

}  // namespace corvelin

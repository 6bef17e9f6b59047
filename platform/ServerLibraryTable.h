// The process's table of loaded in-process server libraries.
//
// Each library is loaded once (dlopen with RTLD_NOW | RTLD_LOCAL) on first use and kept with its
// two entry points. While a caller runs code of a library through Use, that library is pinned:
// FreeUnused never unloads it, so a class object can be fetched and asked for an instance
// without the library vanishing in between. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ObjectRuntime.h"

namespace corvelin {

class CServerLibraryTable {
public:
    static CServerLibraryTable& Instance();

    // Loads the library at `path` when it is not loaded yet and runs `call` with its
    // DllGetClassObject while the library is pinned; returns what `call` returns.
    // CO_E_DLLNOTFOUND when the library cannot be loaded, CO_E_ERRORINDLL when it exports no
    // DllGetClassObject (it is then unloaded again). The library's constructors and `call` run
    // without the table's lock held, except that a library's first load happens under it.
    HRESULT Use(const std::string& path, const std::function<HRESULT(PFN_DLLGETCLASSOBJECT)>& call);

    // Unloads each library that is not pinned and whose DllCanUnloadNow answers S_OK. A library
    // without DllCanUnloadNow stays loaded.
    void FreeUnused();

private:
    struct CEntry {
        std::string m_path;
        void* m_handle = nullptr;
        PFN_DLLGETCLASSOBJECT m_getClassObject = nullptr;
        PFN_DLLCANUNLOADNOW m_canUnloadNow = nullptr;
        int m_pins = 0;
    };

    HRESULT Pin(const std::string& path, CEntry** pinned);
    void Unpin(CEntry* entry);
    HRESULT Load(const std::string& path, CEntry** loaded);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<CEntry>> m_entries;
};

}  // namespace corvelin

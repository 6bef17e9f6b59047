/*
 * Answers questions about one type from data that is fixed at construction. The constructor takes
 * over the parsed STypeData and builds tables of descriptions whose pointers lead into it; the Get
 * methods then hand out addresses in those tables or copy single values. Reference counting,
 * references to other types and library-wide attributes go to the owning CTypeLibrary. Name lookup
 * and calls go to DispGetIDsOfNames and DispInvoke, with this object as the description to work
 * from.
 */
#include "platform/TypeDescription.h"

#include "platform/Bstr.h"
#include "platform/Dispatch.h"
#include "platform/TypeLibrary.h"

namespace corvelin {
namespace {

// The length is passed along, so text with a null character inside it is copied whole.
BSTR OptionalBstr(const std::u16string& text) {
    return text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

// The loops read m_data because the data argument has been moved from by then. The c_str pointers
// taken here lead to m_data's own strings, so those must stay in place and unchanged while the
// object lives.
CTypeDescription::CTypeDescription(CTypeLibrary* library, UINT index, STypeData data)
    : m_library(library), m_index(index), m_data(std::move(data)) {
    m_params.reserve(m_data.funcs.size());
    for (const SFuncData& func : m_data.funcs) {
        std::vector<PARAMDESC>& params = m_params.emplace_back();
        for (const SParamData& param : func.params) {
            params.push_back(PARAMDESC{param.name.c_str(), param.type});
        }
        // Taken only once params is full: a later push_back could move the elements and leave this
        // pointer stale. A member with two arguments gets cParams 2 and a pointer to the first of
        // them.
        m_funcs.push_back(FUNCDESC{func.memid, func.invkind, func.vtableSlot,
                                   static_cast<SHORT>(params.size()), params.data(), func.result,
                                   func.name.c_str(), func.help.c_str()});
    }
    for (const SConstData& constant : m_data.consts) {
        m_vars.push_back(VARDESC{constant.name.c_str(), constant.value});
    }
}

HRESULT CTypeDescription::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_ITypeInfo) {
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<ITypeInfo*>(this);
    return S_OK;
}

// A held pointer to this type and a held pointer to its library are two references on one counter.
ULONG CTypeDescription::AddRef() {
    return m_library->AddRef();
}
ULONG CTypeDescription::Release() {
    return m_library->Release();
}

HRESULT CTypeDescription::GetTypeAttr(TYPEATTR* attr) {
    if (attr == nullptr) {
        return E_POINTER;
    }
    TLIBATTR lib{};
    // Language and version belong to the library, so every type in it reports the same ones.
    m_library->GetLibAttr(&lib);
    *attr = TYPEATTR{m_data.guid,
                     lib.lcid,
                     m_data.kind,
                     static_cast<WORD>(m_funcs.size()),
                     static_cast<WORD>(m_vars.size()),
                     static_cast<WORD>(m_data.impls.size()),
                     m_data.flags,
                     lib.wMajorVerNum,
                     lib.wMinorVerNum};
    return S_OK;
}

// An index past the end also clears *desc. With three members, index 2 gives the last one, and
// index 3 gives null and TYPE_E_ELEMENTNOTFOUND.
HRESULT CTypeDescription::GetFuncDesc(UINT index, const FUNCDESC** desc) {
    if (desc == nullptr) {
        return E_POINTER;
    }
    *desc = index < m_funcs.size() ? &m_funcs[index] : nullptr;
    return *desc ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

HRESULT CTypeDescription::GetVarDesc(UINT index, const VARDESC** desc) {
    if (desc == nullptr) {
        return E_POINTER;
    }
    *desc = index < m_vars.size() ? &m_vars[index] : nullptr;
    return *desc ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

HRESULT CTypeDescription::GetRefTypeOfImplType(UINT index, HREFTYPE* ref) {
    if (ref == nullptr) {
        return E_POINTER;
    }
    // Past the end, *ref keeps whatever the caller had in it; only the return value tells.
    if (index >= m_data.impls.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *ref = m_data.impls[index].ref;
    return S_OK;
}

HRESULT CTypeDescription::GetImplTypeFlags(UINT index, INT* flags) {
    if (flags == nullptr) {
        return E_POINTER;
    }
    if (index >= m_data.impls.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *flags = m_data.impls[index].flags;
    return S_OK;
}

HRESULT CTypeDescription::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) {
    return m_library->GetTypeInfo(ref, info);
}

HRESULT CTypeDescription::GetDocumentation(MEMBERID id, BSTR* name, BSTR* helpString,
                                           DWORD* helpContext, BSTR* helpFile) {
    const std::u16string* foundName = &m_data.name;
    const std::u16string* foundHelp = &m_data.help;
    if (id != MEMBERID_NIL) {
        const SFuncData* func = nullptr;
        // Members may share an id, as a property's getter and setter do; the first in the list
        // then supplies the name and help text for all of them.
        for (const SFuncData& candidate : m_data.funcs) {
            if (candidate.memid == id) {
                func = &candidate;
                break;
            }
        }
        if (func == nullptr) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        foundName = &func->name;
        foundHelp = &func->help;
    }
    if (name != nullptr) {
        *name = OptionalBstr(*foundName);
    }
    if (helpString != nullptr) {
        *helpString = OptionalBstr(*foundHelp);
    }
    if (helpContext != nullptr) {
        *helpContext = 0;
    }
    if (helpFile != nullptr) {
        *helpFile = OptionalBstr(m_library->HelpFile());
    }
    return S_OK;
}

HRESULT CTypeDescription::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
    return DispGetIDsOfNames(this, names, count, ids);
}

HRESULT CTypeDescription::Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    return DispInvoke(instance, this, id, flags, params, result, exception, argError);
}

HRESULT CTypeDescription::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
    if (lib == nullptr) {
        return E_POINTER;
    }
    // This reference is the caller's to release.
    m_library->AddRef();
    *lib = m_library;
    if (index != nullptr) {
        *index = m_index;
    }
    return S_OK;
}

}  // namespace corvelin

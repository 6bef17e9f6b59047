/*
 * Serves a parsed library through ITypeLib. Create moves the parsed types out of the data and
 * wraps each in a CTypeDescription owned by the library; the lookups then go by index into that
 * list. A description handed out is counted on the library itself, so the library and all its
 * descriptions live until the last reference is released.
 */
#include "platform/TypeLibrary.h"

#include <new>

#include "platform/Bstr.h"

namespace corvelin {
namespace {

// A new BSTR of `text`, or null for empty text (absent help strings read as null).
BSTR OptionalBstr(const std::u16string& text) {
    return text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

HRESULT CTypeLibrary::Create(STypeLibData data, ITypeLib** lib) {
    if (lib == nullptr) {
        return E_POINTER;
    }
    *lib = nullptr;
    // The new object already counts one reference, which passes to the caller on success.
    CTypeLibrary* library = new (std::nothrow) CTypeLibrary();
    if (library == nullptr) {
        return E_OUTOFMEMORY;
    }
    try {
        // The types leave data before the rest moves into m_data, so m_data.types stays empty and
        // m_types is their only home.
        std::vector<STypeData> types = std::move(data.types);
        library->m_data = std::move(data);
        for (size_t i = 0; i < types.size(); ++i) {
            library->m_types.push_back(std::make_unique<CTypeDescription>(
                library, static_cast<UINT>(i), std::move(types[i])));
        }
    } catch (const std::bad_alloc&) {
        // Also destroys the descriptions built so far; *lib is still null.
        delete library;
        return E_OUTOFMEMORY;
    }
    *lib = library;
    return S_OK;
}

HRESULT CTypeLibrary::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_ITypeLib) {
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<ITypeLib*>(this);
    return S_OK;
}

ULONG CTypeLibrary::Release() {
    // The count is kept in a local because the member is gone after delete. The atomic decrement
    // lets just one thread see zero.
    ULONG count = --m_refCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT CTypeLibrary::GetTypeInfo(UINT index, ITypeInfo** info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    *info = nullptr;
    if (index >= m_types.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    // The reference is taken on the library because it owns the description, and deleting it would
    // destroy the description too.
    AddRef();
    *info = m_types[index].get();
    return S_OK;
}

HRESULT CTypeLibrary::GetTypeInfoType(UINT index, TYPEKIND* kind) {
    if (kind == nullptr) {
        return E_POINTER;
    }
    if (index >= m_types.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *kind = m_types[index]->Data().kind;
    return S_OK;
}

HRESULT CTypeLibrary::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    *info = nullptr;
    for (size_t i = 0; i < m_types.size(); ++i) {
        // Types without a GUID share GUID_NULL, so asking for that finds nothing. Among equal
        // GUIDs the first type wins.
        if (m_types[i]->Data().guid == guid && guid != GUID_NULL) {
            return GetTypeInfo(static_cast<UINT>(i), info);
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT CTypeLibrary::GetLibAttr(TLIBATTR* attr) {
    if (attr == nullptr) {
        return E_POINTER;
    }
    *attr = TLIBATTR{m_data.guid, m_data.lcid, m_data.major, m_data.minor};
    return S_OK;
}

HRESULT CTypeLibrary::GetDocumentation(INT index, BSTR* name, BSTR* helpString, DWORD* helpContext,
                                       BSTR* helpFile) {
    // A negative index means the library itself, so the range check applies only from 0 up.
    if (index >= 0 && static_cast<size_t>(index) >= m_types.size()) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    if (index >= 0) {
        return m_types[static_cast<size_t>(index)]->GetDocumentation(MEMBERID_NIL, name, helpString,
                                                                     helpContext, helpFile);
    }
    // Each output is optional. The strings are new BSTRs that the caller frees.
    if (name != nullptr) {
        *name = OptionalBstr(m_data.name);
    }
    if (helpString != nullptr) {
        *helpString = OptionalBstr(m_data.help);
    }
    if (helpContext != nullptr) {
        *helpContext = 0;
    }
    if (helpFile != nullptr) {
        *helpFile = OptionalBstr(m_data.helpFile);
    }
    return S_OK;
}

}  // namespace corvelin

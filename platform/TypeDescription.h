// CTypeDescription: one type of a loaded type library, as ITypeInfo.
#pragma once

#include <vector>

#include "platform/TypeInfo.h"
#include "platform/TypeLibText.h"

namespace corvelin {

class CTypeLibrary;

class CTypeDescription final : public ITypeInfo {
public:
    // Part of `library`, whose reference count it shares; `index` is its place there.
    CTypeDescription(CTypeLibrary* library, UINT index, STypeData data);
    CTypeDescription(const CTypeDescription&) = delete;
    CTypeDescription& operator=(const CTypeDescription&) = delete;
    ~CTypeDescription() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetTypeAttr(TYPEATTR* attr) override;
    HRESULT GetFuncDesc(UINT index, const FUNCDESC** desc) override;
    HRESULT GetVarDesc(UINT index, const VARDESC** desc) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override;
    HRESULT GetImplTypeFlags(UINT index, INT* flags) override;
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* helpString, DWORD* helpContext,
                             BSTR* helpFile) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
    HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override;
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;

    const STypeData& Data() const { return m_data; }

private:
    CTypeLibrary* m_library;
    UINT m_index;
    STypeData m_data;
    // The public descriptions point into m_data, which never changes after construction.
    std::vector<std::vector<PARAMDESC>> m_params;
    std::vector<FUNCDESC> m_funcs;
    std::vector<VARDESC> m_vars;
};

}  // namespace corvelin

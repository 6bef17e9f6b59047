// CTypeLibrary: a loaded type library, as ITypeLib. Thread-safe reference count; the content
// never changes after loading.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/TypeDescription.h"
#include "platform/TypeInfo.h"
#include "platform/TypeLibText.h"

namespace corvelin {

class CTypeLibrary final : public ITypeLib {
public:
    // A library with one reference, built from parsed text.
    static HRESULT Create(STypeLibData data, ITypeLib** lib);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override;

    UINT GetTypeInfoCount() override { return static_cast<UINT>(m_types.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override;
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override;
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override;
    HRESULT GetLibAttr(TLIBATTR* attr) override;
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* helpString, DWORD* helpContext,
                             BSTR* helpFile) override;

    const std::u16string& HelpFile() const { return m_data.helpFile; }

private:
    CTypeLibrary() = default;
    ~CTypeLibrary() = default;

    std::atomic<ULONG> m_refCount{1};
    STypeLibData m_data;  // library fields only: the types moved into m_types
    std::vector<std::unique_ptr<CTypeDescription>> m_types;
};

}  // namespace corvelin

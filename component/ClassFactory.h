// CClassFactory: the class factory the module hands out for each class of its object map.
#pragma once

#include <atomic>

#include "component/ObjectMap.h"
#include "platform/Unknown.h"

namespace corvelin {

class CClassFactory final : public IClassFactory {
public:
    // A new factory with one reference, or null when memory runs out.
    static CClassFactory* Create(CreateInstanceFunction create);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // E_POINTER for a null out pointer (otherwise cleared first), CLASS_E_NOAGGREGATION for an
    // outer object with an interface other than IUnknown, then the class's creation routine.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    // Raises (TRUE) or lowers (FALSE) the module lock count.
    HRESULT LockServer(BOOL lock) override;

private:
    explicit CClassFactory(CreateInstanceFunction create) : m_create(create) {}
    ~CClassFactory() = default;

    // Factories are requested and released from any thread, unlike the objects they make.
    std::atomic<ULONG> m_refCount{1};
    CreateInstanceFunction m_create;
};

}  // namespace corvelin

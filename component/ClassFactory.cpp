/*
 * Answers class factory calls by forwarding each creation request to the one routine given to
 * Create. The factory starts with one reference, which belongs to the caller of Create, and
 * deletes itself when the last is released. Locking the server changes the module's count, not the
 * factory's own.
 */
#include "component/ClassFactory.h"

#include <new>

#include "component/Module.h"

namespace corvelin {

CClassFactory* CClassFactory::Create(CreateInstanceFunction create) {
    return new (std::nothrow) CClassFactory(create);
}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
}

ULONG CClassFactory::AddRef() {
    return ++m_refCount;
}

ULONG CClassFactory::Release() {
    // The result is kept in a local because the member is gone after the delete, and the atomic
    // decrement lets only one thread see zero.
    ULONG count = --m_refCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // An aggregating outer object must hold the inner object through its own IUnknown.
    if (outer != nullptr && riid != IID_IUnknown) {
        return CLASS_E_NOAGGREGATION;
    }
    return m_create(outer, riid, object);
}

HRESULT CClassFactory::LockServer(BOOL lock) {
    if (lock) {
        Module().Lock();
    } else {
        Module().Unlock();
    }
    return S_OK;
}

}  // namespace corvelin

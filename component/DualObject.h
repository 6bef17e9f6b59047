// CDualObject: what makes a C++ class a creatable object with one dual interface.
//
//     class CMessage : public corvelin::CDualObject<CMessage, IMessage, IID_IMessage,
//                                                   CLSID_Message, LIBID_Corvelin>,
//                      public CMailMessage { ... implement IMessage's members ... };
//
// The object answers QueryInterface for IUnknown, IDispatch and its dual interface, plus one
// interface for each extra base named after the library id (CSupportErrorInfo,
// CConnectionPointContainer, or any class that derives from one interface and declares
// `using Interface = ...;` and `static constexpr const IID& INTERFACE_ID = ...;`). IDispatch is
// answered from the interface's type description in the registered type library, and from those
// of further dual interfaces (CDualInterface) for names and ids the interface lacks.
//
// Objects live in one apartment: the reference count is a plain integer. Creation raises and
// destruction lowers the module lock count (atomic). With an outer object the instance is
// aggregated: its interfaces delegate IUnknown to the outer object, and the outer object holds the
// inner, non-delegating IUnknown that CreateInstance hands out.
#pragma once

#include <new>

#include "component/DualInterface.h"
#include "component/Module.h"
#include "platform/Dispatch.h"
#include "platform/TypeInfo.h"
#include "platform/Unknown.h"

namespace corvelin {

template <class Derived, class Interface, const IID& INTERFACE_IID, const CLSID& CLASS_IID,
          const GUID& LIBRARY_IID, class... Extras>
class CDualObject : public Interface, public Extras... {
public:
    static constexpr const CLSID& CLASS_ID = CLASS_IID;
    static constexpr const IID& INTERFACE_ID = INTERFACE_IID;
    static constexpr const GUID& LIBRARY_ID = LIBRARY_IID;

    // The creation routine of the object map and the class factory. E_POINTER for a null out
    // pointer (otherwise cleared first), CLASS_E_NOAGGREGATION for an outer object with an
    // interface other than IUnknown, E_OUTOFMEMORY when the object cannot be allocated, the
    // QueryInterface failure (the new object destroyed) when it lacks `riid`.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr && riid != IID_IUnknown) {
            return CLASS_E_NOAGGREGATION;
        }
        Derived* instance = nullptr;
        try {
            instance = new Derived();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
        instance->m_outer = outer;
        // Hold the object across QueryInterface so a failed one destroys it.
        instance->InternalAddRef();
        HRESULT hr = instance->InternalQueryInterface(riid, object);
        instance->InternalRelease();
        return hr;
    }

    // IUnknown, delegating to the outer object when aggregated.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        return m_outer ? m_outer->QueryInterface(riid, object)
                       : InternalQueryInterface(riid, object);
    }
    ULONG AddRef() override { return m_outer ? m_outer->AddRef() : InternalAddRef(); }
    ULONG Release() override { return m_outer ? m_outer->Release() : InternalRelease(); }

    // IDispatch, driven by the type description of Interface.
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) {
            return E_POINTER;
        }
        *info = nullptr;
        if (index != 0) {
            return DISP_E_BADINDEX;
        }
        return Module().GetTypeInfo(LIBRARY_ID, INTERFACE_ID, info);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (riid != IID_NULL) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        HRESULT hr = NamesIn(INTERFACE_ID, names, count, ids);
        ((hr = hr == DISP_E_UNKNOWNNAME && IS_DUAL_EXTRA<Extras>
                   ? NamesIn(Extras::INTERFACE_ID, names, count, ids)
                   : hr),
         ...);
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override {
        if (riid != IID_NULL) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        HRESULT hr = InvokeIn(static_cast<Interface*>(this), INTERFACE_ID, id, flags, params,
                              result, exception, argError);
        ((hr = hr == DISP_E_MEMBERNOTFOUND && IS_DUAL_EXTRA<Extras>
                   ? InvokeIn(static_cast<typename Extras::Interface*>(static_cast<Extras*>(this)),
                              Extras::INTERFACE_ID, id, flags, params, result, exception, argError)
                   : hr),
         ...);
        return hr;
    }

    CDualObject(const CDualObject&) = delete;
    CDualObject& operator=(const CDualObject&) = delete;

protected:
    CDualObject() { Module().Lock(); }
    virtual ~CDualObject() { Module().Unlock(); }

    // The outer object when aggregated, else null (for classes that need to know).
    IUnknown* OuterUnknown() const { return m_outer; }

private:
    static HRESULT NamesIn(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) {
        ITypeInfo* info = nullptr;
        HRESULT hr = Module().GetTypeInfo(LIBRARY_ID, iid, &info);
        if (SUCCEEDED(hr)) {
            hr = DispGetIDsOfNames(info, names, count, ids);
            info->Release();
        }
        return hr;
    }
    static HRESULT InvokeIn(void* instance, REFIID iid, DISPID id, WORD flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* exception, UINT* argError) {
        ITypeInfo* info = nullptr;
        HRESULT hr = Module().GetTypeInfo(LIBRARY_ID, iid, &info);
        if (SUCCEEDED(hr)) {
            hr = DispInvoke(instance, info, id, flags, params, result, exception, argError);
            info->Release();
        }
        return hr;
    }

    // The non-delegating IUnknown of an aggregated object.
    class CInnerUnknown final : public IUnknown {
    public:
        explicit CInnerUnknown(CDualObject* owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID riid, void** object) override {
            return m_owner->InternalQueryInterface(riid, object);
        }
        ULONG AddRef() override { return m_owner->InternalAddRef(); }
        ULONG Release() override { return m_owner->InternalRelease(); }

    private:
        CDualObject* m_owner;
    };

    // Whether riid names Extra's interface; found is then that interface of this object.
    template <class Extra>
    bool FindExtra(REFIID riid, IUnknown*& found) {
        if (riid != Extra::INTERFACE_ID) {
            return false;
        }
        found = static_cast<typename Extra::Interface*>(static_cast<Extra*>(this));
        return true;
    }

    ULONG InternalAddRef() { return ++m_refCount; }
    ULONG InternalRelease() {
        ULONG count = --m_refCount;
        if (count == 0) {
            delete this;
        }
        return count;
    }

    HRESULT InternalQueryInterface(REFIID riid, void** object) {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (riid == IID_IUnknown) {
            // The identity: the inner unknown when aggregated, else the primary interface.
            IUnknown* identity = m_outer ? static_cast<IUnknown*>(&m_inner)
                                         : static_cast<IUnknown*>(static_cast<Interface*>(this));
            if (m_outer) {
                InternalAddRef();
            } else {
                identity->AddRef();
            }
            *object = identity;
            return S_OK;
        }
        IUnknown* found = nullptr;
        if (riid == IID_IDispatch || riid == INTERFACE_ID) {
            found = static_cast<Interface*>(this);
        } else {
            // The first extra interface that riid names answers; the fold stops there.
            static_cast<void>((FindExtra<Extras>(riid, found) || ...));
        }
        if (found == nullptr) {
            return E_NOINTERFACE;
        }
        found->AddRef();
        *object = found;
        return S_OK;
    }

    ULONG m_refCount = 0;
    IUnknown* m_outer = nullptr;
    CInnerUnknown m_inner{this};
};

}  // namespace corvelin

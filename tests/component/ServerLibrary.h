// Test helper: a server library opened by path.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/Types.h"
#include "tests/support/PrivateRegistry.h"

namespace corvelin::test {

// A server library loaded with dlopen, with its exported entry points.
class CServerLibrary {
public:
    // RTLD_NOW makes a library with unresolved functions fail here, not at its first call;
    // RTLD_LOCAL keeps its symbols from resolving references in libraries loaded later. A failed
    // load is recorded but does not stop the test, and leaves the entry points null.
    explicit CServerLibrary(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(m_handle, nullptr) << dlerror();
        GetClassObject = Symbol<decltype(GetClassObject)>("DllGetClassObject");
        CanUnloadNow = Symbol<decltype(CanUnloadNow)>("DllCanUnloadNow");
        RegisterServer = Symbol<decltype(RegisterServer)>("DllRegisterServer");
        UnregisterServer = Symbol<decltype(UnregisterServer)>("DllUnregisterServer");
    }
    ~CServerLibrary() {
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }
    // A copy would hold the same handle and call dlclose twice for one dlopen.
    CServerLibrary(const CServerLibrary&) = delete;
    CServerLibrary& operator=(const CServerLibrary&) = delete;

    void* Handle() const { return m_handle; }

    // An object of `clsid` through its factory, asked for `riid`.
    template <class T>
    HRESULT Create(REFCLSID clsid, REFIID riid, T** object, IUnknown* outer = nullptr) {
        IClassFactory* factory = nullptr;
        HRESULT hr = GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (SUCCEEDED(hr)) {
            hr = factory->CreateInstance(outer, riid, reinterpret_cast<void**>(object));
            // The factory is released whether or not CreateInstance succeeded; the new object
            // carries its own reference.
            factory->Release();
        }
        return hr;
    }

    // Null when the load failed or the name is not exported. The pointers lead into the library,
    // so they must not be called once the destructor has closed it.
    HRESULT (*GetClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT (*CanUnloadNow)() = nullptr;
    HRESULT (*RegisterServer)() = nullptr;
    HRESULT (*UnregisterServer)() = nullptr;

private:
    template <class F>
    F Symbol(const char* name) {
        return m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
    }

    void* m_handle;
};

}  // namespace corvelin::test

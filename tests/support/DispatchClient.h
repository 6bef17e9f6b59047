// Driving objects by member name through IDispatch, as a script host does: a variant that frees
// what it holds, calls by name with their failure descriptions, and creation by ProgID.
#pragma once

#include <string>
#include <vector>

#include "corvelin/corvelin.h"

namespace corvelin::test {

struct CVariant : VARIANT {
    CVariant() { VariantInit(this); }
    explicit CVariant(const std::string& text) : CVariant() {
        vt = VT_BSTR;
        bstrVal = corvelin::ToBstr(text);
    }
    explicit CVariant(LONG value) : CVariant() {
        vt = VT_I4;
        lVal = value;
    }
    explicit CVariant(IDispatch* object) : CVariant() {
        vt = VT_DISPATCH;
        pdispVal = object;
        object->AddRef();
    }
    ~CVariant() { VariantClear(this); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
};

// A VT_BOOL argument (a constructor of CVariant's would make CVariant(0) ambiguous).
struct CFlagVariant : CVariant {
    explicit CFlagVariant(bool on) {
        vt = VT_BOOL;
        boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    }
};

// Calls a member by name with arguments in natural order; the description of a reported
// failure goes to failure, its source to source.
inline HRESULT CallByName(IDispatch* object, const char* name, WORD flags,
                          std::vector<VARIANT*> arguments, VARIANT* result,
                          std::string* failure = nullptr, std::string* source = nullptr) {
    std::u16string wide = corvelin::ToWide(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        return hr;
    }
    std::vector<VARIANT> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        reversed.push_back(**it);
    }
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), isPut ? &put : nullptr, static_cast<UINT>(reversed.size()),
                      isPut ? 1u : 0u};
    EXCEPINFO info{};
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, nullptr);
    if (failure != nullptr) {
        *failure = corvelin::BstrToNarrow(info.bstrDescription);
    }
    if (source != nullptr) {
        *source = corvelin::BstrToNarrow(info.bstrSource);
    }
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

inline HRESULT PutByName(IDispatch* object, const char* name, const std::string& text) {
    CVariant value(text);
    return CallByName(object, name, DISPATCH_PROPERTYPUT, {&value}, nullptr);
}

inline HRESULT PutByName(IDispatch* object, const char* name, LONG number) {
    CVariant value(number);
    return CallByName(object, name, DISPATCH_PROPERTYPUT, {&value}, nullptr);
}

// A text result of a property or method without arguments; "<failed>" when the call fails.
inline std::string TextByName(IDispatch* object, const char* name, WORD flags,
                              std::vector<VARIANT*> arguments = {}) {
    CVariant result;
    if (FAILED(CallByName(object, name, flags, arguments, &result))) {
        return "<failed>";
    }
    return corvelin::BstrToNarrow(result.vt == VT_BSTR ? result.bstrVal : nullptr);
}

// A number result; -999 when the call fails or gives no number.
inline LONG NumberByName(IDispatch* object, const char* name, WORD flags,
                         std::vector<VARIANT*> arguments = {}) {
    CVariant result;
    if (FAILED(CallByName(object, name, flags, arguments, &result)) || result.vt != VT_I4) {
        return -999;
    }
    return result.lVal;
}

// An object result (a Message that a method returns), with a reference of the caller's; null
// when the call fails or gives no object.
inline IDispatch* ObjectByName(IDispatch* object, const char* name, WORD flags,
                               std::vector<VARIANT*> arguments = {}) {
    CVariant result;
    if (FAILED(CallByName(object, name, flags, arguments, &result)) || result.vt != VT_DISPATCH ||
        result.pdispVal == nullptr) {
        return nullptr;
    }
    result.pdispVal->AddRef();
    return result.pdispVal;
}

// A new object by ProgID, as IDispatch; null when it cannot be created.
inline IDispatch* CreateByProgID(const char16_t* progId) {
    CLSID clsid{};
    IDispatch* object = nullptr;
    if (FAILED(CLSIDFromProgID(progId, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&object)))) {
        return nullptr;
    }
    return object;
}

// Sends message by name through a new Corvelin.SMTP to 127.0.0.1:port: Send's result, its
// error description in failure.
inline HRESULT SendByName(IDispatch* message, LONG port, std::string& failure) {
    IDispatch* sender = CreateByProgID(u"Corvelin.SMTP");
    if (sender == nullptr) {
        failure = "Corvelin.SMTP cannot be created";
        return E_FAIL;
    }
    PutByName(sender, "ServerAddr", "127.0.0.1");
    PutByName(sender, "ServerPort", port);
    CVariant argument(message);
    const HRESULT sent =
        CallByName(sender, "Send", DISPATCH_METHOD, {&argument}, nullptr, &failure);
    sender->Release();
    return sent;
}

}  // namespace corvelin::test

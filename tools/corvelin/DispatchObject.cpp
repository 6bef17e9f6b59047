#include "tools/corvelin/DispatchObject.h"

#include <cstdio>
#include <vector>

#include "tools/corvelin/Failure.h"

namespace corvelin::cli {

namespace {

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The description a failing member left in the EXCEPINFO; frees its strings.
std::string TakeDescription(EXCEPINFO& info) {
    // The text is copied before the strings are freed, and info is then reset so that it keeps no
    // dangling pointers.
    std::string description = corvelin::BstrToNarrow(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
    return description;
}

}  // namespace

CDispatchObject CDispatchObject::Create(std::string_view progId) {
    const std::u16string wide = corvelin::ToWide(progId);
    CLSID clsid{};
    IDispatch* object = nullptr;
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&object));
    }
    if (FAILED(hr)) {
        throw MailFailure("cannot create " + std::string(progId) + " (" + Hex(hr) +
                          "): is the component registered? Run \"corvelin register\"");
    }
    // The wrapper takes over the reference that CoCreateInstance returned, so no AddRef is needed.
    return CDispatchObject(object);
}

CDispatchObject::~CDispatchObject() {
    if (m_object != nullptr) {
        m_object->Release();
    }
}

CDispatchObject::CDispatchObject(CDispatchObject&& other) noexcept : m_object(other.m_object) {
    // Leaves the source without an object, so that the reference is released once. A moved-from
    // wrapper must not be used for calls, as Invoke does not test for null.
    other.m_object = nullptr;
}

void CDispatchObject::Put(std::string_view property, std::string_view text) {
    COwnedVariant value(text);
    Invoke(property, DISPATCH_PROPERTYPUT, {value.Get()});
}

void CDispatchObject::Put(std::string_view property, LONG number) {
    COwnedVariant value(number);
    Invoke(property, DISPATCH_PROPERTYPUT, {value.Get()});
}

void CDispatchObject::PutUtf8(std::string_view property, std::string_view utf8) {
    COwnedVariant value = COwnedVariant::FromUtf8(utf8);
    Invoke(property, DISPATCH_PROPERTYPUT, {value.Get()});
}

COwnedVariant CDispatchObject::Get(std::string_view property) {
    return Invoke(property, DISPATCH_PROPERTYGET, {});
}

COwnedVariant CDispatchObject::Call(std::string_view method,
                                    std::initializer_list<VARIANT*> arguments) {
    return Invoke(method, DISPATCH_METHOD, arguments);
}

bool CDispatchObject::Has(std::string_view member) const {
    std::u16string name = corvelin::ToWide(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    return SUCCEEDED(m_object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
}

COwnedVariant CDispatchObject::Invoke(std::string_view member, WORD flags,
                                      std::initializer_list<VARIANT*> arguments) {
    std::u16string name = corvelin::ToWide(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = m_object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        throw MailFailure("the object has no member " + std::string(member) + " (" + Hex(hr) + ")");
    }
    // IDispatch takes the arguments last first; the variants stay owned by the caller.
    std::vector<VARIANT> reversed;
    for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it) {
        reversed.push_back(**it);
    }
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), isPut ? &put : nullptr, static_cast<UINT>(reversed.size()),
                      isPut ? 1u : 0u};
    COwnedVariant result;
    EXCEPINFO info{};
    UINT argError = 0;
    hr = m_object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.Get(), &info,
                          &argError);
    const std::string description = TakeDescription(info);
    if (FAILED(hr)) {
        throw MailFailure(description.empty() ? std::string(member) + " failed (" + Hex(hr) + ")"
                                              : description);
    }
    return result;
}

}  // namespace corvelin::cli

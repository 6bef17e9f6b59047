// IMailLogin for the objects whose client logs in by SASL (SMTP, POP3, IMAP): an extra base of
// CDualObject that answers the members from the client's login settings.
//
//     class CSMTP : public corvelin::CDualObject<CSMTP, ISMTP, ..., CMailLogin<CSMTP>>,
//                   public corvelin::CMailClientObject<CSMTPConnection> { ... };
//
// Derived must offer `CLoginSettings& LoginSettings()`. Mechanism takes only the names that
// CLoginSettings knows (E_INVALIDARG otherwise, the setting unchanged); AccessToken is stored
// as a secret and always reads as ""; every member returns E_POINTER for a null out pointer and
// E_OUTOFMEMORY when memory runs out, S_OK otherwise.
#pragma once

#include <string>

#include "component/DualInterface.h"
#include "component/MemberResult.h"
#include "corvelin/corvelin.h"
#include "dialogue/SecretText.h"
#include "platform/CodePage.h"
#include "sasl/LoginSettings.h"

template <class Derived>
class CMailLogin : public corvelin::CDualInterface<IMailLogin, IID_IMailLogin> {
public:
    HRESULT get_Mechanism(BSTR* value) override {
        return corvelin::Guarded(
            [&] { return corvelin::ReturnText(value, Settings().Mechanism()); });
    }
    HRESULT put_Mechanism(BSTR value) override {
        return corvelin::Guarded([&] {
            return Settings().SetMechanism(corvelin::BstrToNarrow(value)) ? S_OK : E_INVALIDARG;
        });
    }
    HRESULT get_AccessToken(BSTR* value) override { return corvelin::ReturnText(value, ""); }
    HRESULT put_AccessToken(BSTR value) override {
        return corvelin::Guarded([&] {
            std::string token = corvelin::BstrToNarrow(value);
            Settings().SetAccessToken(token);
            corvelin::ClearSecret(token);
            return S_OK;
        });
    }
    HRESULT get_AllowPlainText(VARIANT_BOOL* value) override {
        return corvelin::ReturnValue(value,
                                     Settings().AllowPlainText() ? VARIANT_TRUE : VARIANT_FALSE);
    }
    HRESULT put_AllowPlainText(VARIANT_BOOL value) override {
        Settings().SetAllowPlainText(value != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT get_MechanismUsed(BSTR* value) override {
        return corvelin::Guarded(
            [&] { return corvelin::ReturnText(value, Settings().MechanismUsed()); });
    }
    HRESULT get_LoginResponse(BSTR* value) override {
        return corvelin::Guarded(
            [&] { return corvelin::ReturnText(value, Settings().LoginResponse()); });
    }

private:
    CLoginSettings& Settings() { return static_cast<Derived*>(this)->LoginSettings(); }
};

// IPOP3Transport on the POP3 object: the TLS settings of the next Connect.
#include "component/MemberResult.h"
#include "objects/pop3/POP3.h"
#include "platform/CodePage.h"

HRESULT CPOP3::get_Security(LONG* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnValue(value, GetSecurity()); });
}

HRESULT CPOP3::put_Security(LONG value) {
    return corvelin::Guarded([&] {
        // The range test relies on SECURITY_NONE being the lowest mode and SECURITY_IMPLICIT the
        // highest; a mode added outside them would be refused. A refused value leaves the earlier
        // setting in place.
        if (value < SECURITY_NONE || value > SECURITY_IMPLICIT) {
            return E_INVALIDARG;
        }
        SetSecurity(value);
        return S_OK;
    });
}

HRESULT CPOP3::get_VerifyServer(VARIANT_BOOL* value) {
    return corvelin::Guarded([&] {
        // VARIANT_TRUE is -1, so a bool converted directly would give 1 and fail a caller's
        // comparison with VARIANT_TRUE.
        return corvelin::ReturnValue(value, GetVerifyServer() ? VARIANT_TRUE : VARIANT_FALSE);
    });
}

HRESULT CPOP3::put_VerifyServer(VARIANT_BOOL value) {
    return corvelin::Guarded([&] {
        // Compared with VARIANT_FALSE so that 1, like -1, switches verification on.
        SetVerifyServer(value != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT CPOP3::get_CAFile(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnText(value, GetCAFile()); });
}

HRESULT CPOP3::put_CAFile(BSTR value) {
    return corvelin::Guarded([&] {
        SetCAFile(corvelin::BstrToNarrow(value));
        return S_OK;
    });
}

HRESULT CPOP3::get_TLSInfo(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnText(value, GetTLSInfo()); });
}

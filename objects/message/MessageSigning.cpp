// CMessage: IMessageSigning, the DKIM settings of the model. The settings say how the message
// is written, not what it says, so no setter drops a loaded message's raw text.
#include "component/MemberResult.h"
#include "objects/message/Message.h"
#include "platform/CodePage.h"

using corvelin::Guarded;
using corvelin::ReturnText;
using corvelin::ReturnValue;

HRESULT CMessage::get_DKIMDomain(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_dkim.m_domain); });
}
HRESULT CMessage::put_DKIMDomain(BSTR value) {
    return Guarded([&] { return corvelin::PutText(m_dkim.m_domain, value); });
}
HRESULT CMessage::get_DKIMSelector(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_dkim.m_selector); });
}
HRESULT CMessage::put_DKIMSelector(BSTR value) {
    return Guarded([&] { return corvelin::PutText(m_dkim.m_selector, value); });
}
HRESULT CMessage::get_DKIMKeyFile(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_dkim.m_keyFile); });
}
HRESULT CMessage::put_DKIMKeyFile(BSTR value) {
    return Guarded([&] { return corvelin::PutText(m_dkim.m_keyFile, value); });
}
HRESULT CMessage::get_DKIMHeaders(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_dkim.m_headers); });
}

HRESULT CMessage::put_DKIMHeaders(BSTR value) {
    return Guarded([&] {
        std::string headers = corvelin::BstrToNarrow(value);
        if (!IsDkimHeaderList(headers)) {
            return E_INVALIDARG;
        }
        m_dkim.m_headers = std::move(headers);
        return S_OK;
    });
}

HRESULT CMessage::get_DKIMCanonicalization(BSTR* value) {
    return Guarded([&] { return ReturnText(value, DkimCanonicalizationText(m_dkim)); });
}

HRESULT CMessage::put_DKIMCanonicalization(BSTR value) {
    return Guarded([&] {
        return SetDkimCanonicalization(m_dkim, corvelin::BstrToNarrow(value)) ? S_OK : E_INVALIDARG;
    });
}

HRESULT CMessage::get_DKIMSign(VARIANT_BOOL* value) {
    return Guarded(
        [&] { return ReturnValue(value, m_dkim.m_sign ? VARIANT_TRUE : VARIANT_FALSE); });
}

HRESULT CMessage::put_DKIMSign(VARIANT_BOOL value) {
    return Guarded([&] {
        m_dkim.m_sign = value != VARIANT_FALSE;
        return S_OK;
    });
}

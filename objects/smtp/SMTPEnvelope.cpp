// ISMTPEnvelope of the SMTP object: the envelope of the next sends, when it is not the header's,
// and whether a loaded message goes out as the text it was loaded from.
#include "component/MemberResult.h"
#include "objects/message/Message.h"
#include "objects/smtp/SMTP.h"
#include "smtp/LoadedTransferText.h"

HRESULT CSMTP::get_EnvelopeFrom(BSTR* value) {
    return corvelin::Guarded(
        [&] { return corvelin::ReturnText(value, m_client.EnvelopeSettings().from); });
}

HRESULT CSMTP::put_EnvelopeFrom(BSTR value) {
    return corvelin::Guarded(
        [&] { return corvelin::PutText(m_client.EnvelopeSettings().from, value); });
}

HRESULT CSMTP::get_EnvelopeRecipients(BSTR* value) {
    return corvelin::Guarded(
        [&] { return corvelin::ReturnText(value, m_client.EnvelopeSettings().recipients); });
}

HRESULT CSMTP::put_EnvelopeRecipients(BSTR value) {
    return corvelin::Guarded(
        [&] { return corvelin::PutText(m_client.EnvelopeSettings().recipients, value); });
}

HRESULT CSMTP::get_SendAsLoaded(VARIANT_BOOL* value) {
    return corvelin::ReturnValue(value, m_sendAsLoaded ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CSMTP::put_SendAsLoaded(VARIANT_BOOL value) {
    m_sendAsLoaded = value != VARIANT_FALSE;
    return S_OK;
}

// Only this module's Message keeps the text it was loaded from, and only until a member changes
// it; signed mail is always written anew, so that the signature covers what goes out.
const std::string* CSMTP::LoadedText(CMailMessage& message, std::string& loaded) const {
    if (!m_sendAsLoaded || message.m_dkim.m_sign) {
        return nullptr;
    }
    const auto* own = dynamic_cast<const CMessage*>(&message);
    if (own == nullptr || own->m_rawText.empty()) {
        return nullptr;
    }
    loaded = LoadedTransferText(own->m_rawText);
    return &loaded;
}

// ISMTPEnvelope of the SMTP object: the envelope of the next sends, when it is not the header's.
#include "component/MemberResult.h"
#include "objects/smtp/SMTP.h"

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

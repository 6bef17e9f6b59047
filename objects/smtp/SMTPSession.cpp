// ISMTPSession of the SMTP object: several messages over one connection, and the extensions.
#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "dialogue/FormatText.h"
#include "message/MailMessage.h"
#include "objects/smtp/SMTP.h"

HRESULT CSMTP::get_UseEHLO(VARIANT_BOOL* value) {
    return corvelin::Guarded([&] {
        return corvelin::ReturnValue(value, m_client.GetUseEHLO() ? VARIANT_TRUE : VARIANT_FALSE);
    });
}

HRESULT CSMTP::put_UseEHLO(VARIANT_BOOL value) {
    return corvelin::Guarded([&] {
        m_client.SetUseEHLO(value != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT CSMTP::get_ServerExtensions(BSTR* value) {
    return corvelin::Guarded(
        [&] { return corvelin::ReturnText(value, m_client.GetExtensions().Lines()); });
}

HRESULT CSMTP::get_LastResponse(BSTR* value) {
    return corvelin::Guarded(
        [&] { return corvelin::ReturnText(value, m_client.GetWholeResponse()); });
}

HRESULT CSMTP::Open() {
    return Protected([&] {
        if (m_sessionOpen) {
            m_sessionOpen = false;
            m_client.Disconnect(true);
        }
        if (!ConnectToServer()) {
            return Fail("Connect / Login failed (" + ClientFailure() + ")");
        }
        m_sessionOpen = true;
        return S_OK;
    });
}

HRESULT CSMTP::Deliver(IMessage* msg) {
    return Protected([&] {
        CMailMessage* model = nullptr;
        const HRESULT resolved = ResolveModel(msg, model);
        if (FAILED(resolved)) {
            return resolved;
        }
        if (!m_sessionOpen) {
            return ReportError(CLSID_SMTP, "Deliver needs an open session: call Open first");
        }
        return DeliverInSession(*model);
    });
}

// As SendAlone, on the open connection; a failed transfer leaves the session able to carry the
// next message.
HRESULT CSMTP::DeliverInSession(CMailMessage& message) {
    std::string signedText;
    std::string description;
    if (!PrepareMessage(message, signedText, description)) {
        return Fail(description);
    }
    if (TransferMessage(message, signedText, description)) {
        return S_OK;
    }
    if (!m_client.RefusedBeforeSending()) {
        ResumeSession();
    }
    return Fail(description);
}

// RFC 5321 §4.1.1.5: RSET ends the failed transaction. A connection that cannot carry it (a send
// failed, a reply never came whole, an accepted DATA was given up) is replaced by a new one.
void CSMTP::ResumeSession() {
    if (m_client.IsUsable() && m_client.ResetTransaction()) {
        return;
    }
    m_client.QuitAfterFailure();
    m_sessionOpen = ConnectToServer();
}

HRESULT CSMTP::Close() {
    return Protected([&] {
        if (m_sessionOpen) {
            m_sessionOpen = false;
            m_client.Disconnect(true);
        }
        return S_OK;
    });
}

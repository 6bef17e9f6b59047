/*
 * Sends one message per connection and looks up mail exchangers. Send turns the caller's interface
 * pointer into the component's own message model and passes it to Deliver, which checks the
 * envelope, connects with the stored settings, transfers and quits. Failures before the transfer
 * are described by m_lastError, which OnError fills during these steps; a failed transfer is
 * described by the server's last reply. Send also closes the connection when an exception cuts the
 * dialogue short.
 */
#include "objects/smtp/SMTP.h"

#include <string.h>

#include <new>

#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "dialogue/FormatText.h"
#include "message/MessageHandles.h"
#include "platform/CodePage.h"

namespace {

HRESULT PutText(std::string& field, BSTR value) {
    try {
        field = corvelin::BstrToNarrow(value);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Covers the whole capacity, since a shorter value may leave older characters behind its end.
void ClearSecret(std::string& secret) {
    explicit_bzero(secret.data(), secret.capacity());
    secret.clear();
}

}  // namespace

CSMTP::~CSMTP() {
    ClearSecret(m_password);
}

HRESULT CSMTP::get_ServerAddr(BSTR* value) {
    return corvelin::ReturnText(value, m_serverAddr);
}
HRESULT CSMTP::put_ServerAddr(BSTR value) {
    return PutText(m_serverAddr, value);
}
HRESULT CSMTP::get_ServerPort(LONG* value) {
    return corvelin::ReturnValue(value, m_serverPort);
}
HRESULT CSMTP::put_ServerPort(LONG value) {
    m_serverPort = value;
    return S_OK;
}
HRESULT CSMTP::get_Username(BSTR* value) {
    return corvelin::ReturnText(value, m_username);
}
HRESULT CSMTP::put_Username(BSTR value) {
    return PutText(m_username, value);
}
HRESULT CSMTP::get_Password(BSTR* value) {
    return corvelin::ReturnText(value, m_password);
}

HRESULT CSMTP::put_Password(BSTR value) {
    // Done before the assignment, which may release the old buffer unwiped; a failed conversion
    // therefore leaves no password at all.
    ClearSecret(m_password);
    return PutText(m_password, value);
}

HRESULT CSMTP::get_LastCommandResponse(BSTR* value) {
    return corvelin::ReturnText(value, GetLastResponse());
}
HRESULT CSMTP::get_TimeoutMS(LONG* value) {
    return corvelin::ReturnValue(value, m_timeout);
}
HRESULT CSMTP::put_TimeoutMS(LONG value) {
    m_timeout = value;
    return S_OK;
}

HRESULT CSMTP::get_LoginMethod(_SMTPLoginMethod* value) {
    return corvelin::ReturnValue(value, static_cast<_SMTPLoginMethod>(m_loginMethod));
}

HRESULT CSMTP::put_LoginMethod(_SMTPLoginMethod value) {
    m_loginMethod = value;
    return S_OK;
}

HRESULT CSMTP::GetMX(BSTR Domain, BSTR* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        std::string exchanger;
        // A domain without a result also gives S_OK and leaves result unwritten, so the caller
        // must preset it to tell the two cases apart.
        return m_mxCache.LookupMX(corvelin::BstrToNarrow(Domain), exchanger)
                   ? corvelin::ReturnText(result, exchanger)
                   : S_OK;
    });
}

HRESULT CSMTP::GetMXIP(BSTR Domain, BSTR* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        std::string exchanger;
        return m_mxCache.LookupMXIP(corvelin::BstrToNarrow(Domain), exchanger)
                   ? corvelin::ReturnText(result, exchanger)
                   : S_OK;
    });
}

HRESULT CSMTP::Send(IMessage* msg) {
    if (msg == nullptr) {
        return E_POINTER;
    }
    // msg may be any implementation of IMessage, so it is not cast: its handle is looked up among
    // this component's models, and one that names none is refused.
    LONG handle = 0;
    if (FAILED(msg->GetRef(&handle))) {
        return E_INVALIDARG;
    }
    CMailMessage* model = ResolveMessageHandle(handle);
    if (model == nullptr) {
        return E_INVALIDARG;
    }
    // Guarded is not used here because an exception skips Deliver's own Disconnect; the connection
    // has to be closed before the error code is returned.
    try {
        return Deliver(*model);
    } catch (const std::bad_alloc&) {
        Disconnect(false);
        return E_OUTOFMEMORY;
    } catch (...) {
        Disconnect(false);
        return E_UNEXPECTED;
    }
}

// One whole dialogue: connect and log in, transfer, quit. The error record is made last, after
// the connection is closed; a zero byte in the server's text is shown as "\0" rather than
// ending the description there. An envelope that cannot be sent fails before the connection is
// made, so the server sees nothing at all; its description names the address.
HRESULT CSMTP::Deliver(CMailMessage& message) {
    // Removes the text of an earlier Send, which could otherwise appear in this one's description.
    m_lastError.clear();
    if (!CheckEnvelope(message)) {
        return ReportError(CLSID_SMTP,
                           ShowZeroBytes("SendMessage failed.\n" + m_lastError).c_str());
    }
    if (!Connect(m_serverAddr.c_str(), m_loginMethod, m_username, m_password, m_serverPort,
                 nullptr)) {
        return ReportError(CLSID_SMTP,
                           ShowZeroBytes("Connect / Login failed (" + m_lastError + ")").c_str());
    }
    bool sent = SendMessage(message);
    // Copied before Disconnect, because the reply to quitting could take its place: a refusal such
    // as "550 no such user" has to survive for the description below.
    std::string response = GetLastResponse();
    Disconnect(true);
    // The transfer alone decides the result; how the quit went does not change it.
    if (sent) {
        return S_OK;
    }
    return ReportError(CLSID_SMTP, ShowZeroBytes("SendMessage failed.\n" + response).c_str());
}

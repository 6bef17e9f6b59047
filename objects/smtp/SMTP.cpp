#include "objects/smtp/SMTP.h"

#include <string.h>

#include <new>

#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "dialogue/FormatText.h"
#include "dialogue/SecretText.h"
#include "message/MailMessage.h"
#include "message/MessageHandles.h"
#include "platform/CodePage.h"

using corvelin::ClearSecret;
using corvelin::Guarded;
using corvelin::PutText;
using corvelin::ReturnText;
using corvelin::ReturnValue;

HRESULT CSMTP::get_ServerAddr(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_serverAddr); });
}
HRESULT CSMTP::put_ServerAddr(BSTR value) {
    return Guarded([&] { return PutText(m_serverAddr, value); });
}
HRESULT CSMTP::get_ServerPort(LONG* value) {
    return Guarded([&] { return ReturnValue(value, m_serverPort); });
}
HRESULT CSMTP::put_ServerPort(LONG value) {
    return Guarded([&] {
        m_serverPort = value;
        return S_OK;
    });
}
HRESULT CSMTP::get_Username(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_username); });
}
HRESULT CSMTP::put_Username(BSTR value) {
    return Guarded([&] { return PutText(m_username, value); });
}
HRESULT CSMTP::get_Password(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_password); });
}

HRESULT CSMTP::put_Password(BSTR value) {
    return Guarded([&] {
        ClearSecret(m_password);
        return PutText(m_password, value);
    });
}

HRESULT CSMTP::get_LastCommandResponse(BSTR* value) {
    return Guarded([&] { return ReturnText(value, m_client.GetLastResponse()); });
}
HRESULT CSMTP::get_TimeoutMS(LONG* value) {
    return Guarded([&] { return ReturnValue(value, m_client.GetTimeout()); });
}
HRESULT CSMTP::put_TimeoutMS(LONG value) {
    return Guarded([&] {
        m_client.SetTimeout(value);
        return S_OK;
    });
}

HRESULT CSMTP::get_LoginMethod(_SMTPLoginMethod* value) {
    return Guarded(
        [&] { return ReturnValue(value, static_cast<_SMTPLoginMethod>(m_loginMethod)); });
}

HRESULT CSMTP::put_LoginMethod(_SMTPLoginMethod value) {
    return Guarded([&] {
        m_loginMethod = value;
        return S_OK;
    });
}

HRESULT CSMTP::GetMX(BSTR Domain, BSTR* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return Guarded([&] {
        std::string exchanger;
        return m_mxCache.LookupMX(corvelin::BstrToNarrow(Domain), exchanger)
                   ? ReturnText(result, exchanger)
                   : S_OK;
    });
}

HRESULT CSMTP::GetMXIP(BSTR Domain, BSTR* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return Guarded([&] {
        std::string exchanger;
        return m_mxCache.LookupMXIP(corvelin::BstrToNarrow(Domain), exchanger)
                   ? ReturnText(result, exchanger)
                   : S_OK;
    });
}

HRESULT CSMTP::ResolveModel(IMessage* msg, CMailMessage*& model) {
    if (msg == nullptr) {
        return E_POINTER;
    }
    LONG handle = 0;
    if (FAILED(msg->GetRef(&handle))) {
        return E_INVALIDARG;
    }
    model = ResolveMessageHandle(handle);
    return model == nullptr ? E_INVALIDARG : S_OK;
}

HRESULT CSMTP::Send(IMessage* msg) {
    return Protected([&] {
        CMailMessage* model = nullptr;
        const HRESULT resolved = ResolveModel(msg, model);
        if (FAILED(resolved)) {
            return resolved;
        }
        if (m_sessionOpen) {
            return ReportError(CLSID_SMTP,
                               "Send cannot be used while a session is open: call Close first");
        }
        return SendAlone(*model);
    });
}

HRESULT CSMTP::Fail(const std::string& description) {
    return ReportError(CLSID_SMTP, ShowZeroBytes(description).c_str());
}

bool CSMTP::ConnectToServer() {
    return m_client.Connect(m_serverAddr, m_loginMethod, m_username, m_password, m_serverPort,
                            nullptr);
}

// An envelope that cannot be sent fails before the connection is made, so the server sees
// nothing at all; its description names the address. So does a message that cannot be signed
// when signing was asked for: what cannot be signed is never sent.
bool CSMTP::PrepareMessage(CMailMessage& message, std::string& signedText,
                           std::string& description) {
    if (m_client.CheckEnvelope(message) &&
        (!message.m_dkim.m_sign || m_client.ComposeSigned(message, signedText))) {
        return true;
    }
    description = "SendMessage failed.\n" + ClientFailure();
    return false;
}

// The server's text is shown cut to a bounded length; why its reply failed, when it did not
// simply carry another code, follows it. A message refused before anything was sent (too large
// for the server, an address it cannot take) is described by that refusal instead.
bool CSMTP::TransferMessage(CMailMessage& message, const std::string& signedText,
                            std::string& description) {
    std::string loaded;
    const std::string* text = message.m_dkim.m_sign ? &signedText : LoadedText(message, loaded);
    if (m_client.SendMessage(message, text)) {
        return true;
    }
    if (m_client.RefusedBeforeSending()) {
        description = "SendMessage failed.\n" + ClientFailure();
        return false;
    }
    description = "SendMessage failed.\n" + CutServerText(m_client.GetLastResponse());
    if (!m_client.GetLastReadFailure().empty()) {
        description.append(" (").append(m_client.GetLastReadFailure()).append(")");
    }
    return false;
}

// One whole dialogue: connect and log in, transfer, quit. The error record is made last, after
// the connection is closed; a zero byte in the server's text is shown as "\0" rather than
// ending the description there.
HRESULT CSMTP::SendAlone(CMailMessage& message) {
    std::string signedText;
    std::string description;
    if (!PrepareMessage(message, signedText, description)) {
        return Fail(description);
    }
    if (!ConnectToServer()) {
        return Fail("Connect / Login failed (" + ClientFailure() + ")");
    }
    if (TransferMessage(message, signedText, description)) {
        m_client.Disconnect(true);
        return S_OK;
    }
    m_client.QuitAfterFailure();
    return Fail(description);
}

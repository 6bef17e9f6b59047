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

CSMTP::~CSMTP() {
    ClearSecret(m_password);
}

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
    return Guarded([&] { return ReturnText(value, GetLastResponse()); });
}
HRESULT CSMTP::get_TimeoutMS(LONG* value) {
    return Guarded([&] { return ReturnValue(value, m_timeout); });
}
HRESULT CSMTP::put_TimeoutMS(LONG value) {
    return Guarded([&] {
        m_timeout = value;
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

HRESULT CSMTP::get_Security(LONG* value) {
    return Guarded([&] { return ReturnValue(value, GetSecurity()); });
}

HRESULT CSMTP::put_Security(LONG value) {
    return Guarded([&] {
        if (value < SECURITY_NONE || value > SECURITY_IMPLICIT) {
            return E_INVALIDARG;
        }
        SetSecurity(value);
        return S_OK;
    });
}

HRESULT CSMTP::get_VerifyServer(VARIANT_BOOL* value) {
    return Guarded(
        [&] { return ReturnValue(value, GetVerifyServer() ? VARIANT_TRUE : VARIANT_FALSE); });
}

HRESULT CSMTP::put_VerifyServer(VARIANT_BOOL value) {
    return Guarded([&] {
        SetVerifyServer(value != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT CSMTP::get_CAFile(BSTR* value) {
    return Guarded([&] { return ReturnText(value, GetCAFile()); });
}

HRESULT CSMTP::put_CAFile(BSTR value) {
    return Guarded([&] {
        SetCAFile(corvelin::BstrToNarrow(value));
        return S_OK;
    });
}

HRESULT CSMTP::get_TLSInfo(BSTR* value) {
    return Guarded([&] { return ReturnText(value, GetTLSInfo()); });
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

HRESULT CSMTP::Send(IMessage* msg) {
    return Guarded([&] {
        if (msg == nullptr) {
            return E_POINTER;
        }
        LONG handle = 0;
        if (FAILED(msg->GetRef(&handle))) {
            return E_INVALIDARG;
        }
        CMailMessage* model = ResolveMessageHandle(handle);
        if (model == nullptr) {
            return E_INVALIDARG;
        }
        // A dialogue cut short by an exception leaves no connection open.
        try {
            return Deliver(*model);
        } catch (...) {
            Disconnect(false);
            throw;
        }
    });
}

// One whole dialogue: connect and log in, transfer, quit. The error record is made last, after
// the connection is closed; a zero byte in the server's text is shown as "\0" rather than
// ending the description there. An envelope that cannot be sent fails before the connection is
// made, so the server sees nothing at all; its description names the address. So does a message
// that cannot be signed when signing was asked for.
HRESULT CSMTP::Deliver(CMailMessage& message) {
    m_lastError.clear();
    if (!CheckEnvelope(message)) {
        return ReportError(CLSID_SMTP,
                           ShowZeroBytes("SendMessage failed.\n" + m_lastError).c_str());
    }
    // Signed mail is signed before the connection is made: what cannot be signed is never sent.
    std::string signedText;
    if (message.m_dkim.m_sign && !ComposeSigned(message, signedText)) {
        return ReportError(CLSID_SMTP,
                           ShowZeroBytes("SendMessage failed.\n" + m_lastError).c_str());
    }
    if (!Connect(m_serverAddr, m_loginMethod, m_username, m_password, m_serverPort, nullptr)) {
        return ReportError(CLSID_SMTP,
                           ShowZeroBytes("Connect / Login failed (" + m_lastError + ")").c_str());
    }
    bool sent = SendMessage(message, message.m_dkim.m_sign ? &signedText : nullptr);
    if (sent) {
        Disconnect(true);
        return S_OK;
    }
    // The server's text is shown cut to a bounded length; why its reply failed, when it did not
    // simply carry another code, follows it.
    std::string described = "SendMessage failed.\n" + CutServerText(GetLastResponse());
    if (!GetLastReadFailure().empty()) {
        described.append(" (").append(GetLastReadFailure()).append(")");
    }
    QuitAfterFailure();
    return ReportError(CLSID_SMTP, ShowZeroBytes(described).c_str());
}

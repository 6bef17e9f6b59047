/*
 * Puts a mailbox session behind automation members: the properties fill the login fields, Connect
 * hands them to the client, and the remaining calls pass through that same client. Each member
 * runs its work inside Guarded, which turns an exception into a result code. The client also holds
 * the time-out and the last reply, so GetLastCommandResponse reflects whichever command ran most
 * recently.
 */
#include "objects/pop3/POP3.h"

#include <string.h>

#include <algorithm>
#include <climits>
#include <new>

#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "dialogue/FormatText.h"
#include "dialogue/SecretText.h"
#include "platform/CodePage.h"

using corvelin::ClearSecret;
using corvelin::PutText;

HRESULT CPOP3::get_ServerAddr(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnText(value, m_serverAddr); });
}
HRESULT CPOP3::put_ServerAddr(BSTR value) {
    return corvelin::Guarded([&] { return PutText(m_serverAddr, value); });
}
HRESULT CPOP3::get_ServerPort(LONG* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnValue(value, m_serverPort); });
}
HRESULT CPOP3::put_ServerPort(LONG value) {
    return corvelin::Guarded([&] {
        m_serverPort = value;
        return S_OK;
    });
}
HRESULT CPOP3::get_Username(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnText(value, m_username); });
}
HRESULT CPOP3::put_Username(BSTR value) {
    return corvelin::Guarded([&] { return PutText(m_username, value); });
}
HRESULT CPOP3::get_Password(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnText(value, m_password); });
}
HRESULT CPOP3::put_Password(BSTR value) {
    return corvelin::Guarded([&] {
        // Clears the old password first, because a plain assignment could leave its characters
        // behind in memory that the string no longer uses.
        ClearSecret(m_password);
        return PutText(m_password, value);
    });
}
HRESULT CPOP3::get_Timeout(LONG* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnValue(value, m_client.GetTimeout()); });
}
HRESULT CPOP3::put_Timeout(LONG value) {
    return corvelin::Guarded([&] {
        m_client.SetTimeout(value);
        return S_OK;
    });
}

// The server's text is shown cut to a bounded length. A reply that did not simply come back
// negative (silence, a close, a reply beyond its bound, a failed send) carries its cause.
std::string CPOP3::DescribeConnectFailure() const {
    // Both are read from the client's state after the failure, so this must run before another
    // command replaces them.
    const std::string& response = m_client.GetLastResponse();
    const SDialogueOutcome& outcome = m_client.Outcome();
    std::string described = "Connect failed! " + CutServerText(response);
    // With the cause "timed out", an empty reply gives "Connect failed! (timed out)", and the
    // reply "-ERR busy" gives "Connect failed! -ERR busy (timed out)".
    if (!outcome.text.empty()) {
        described.append(response.empty() ? "(" : " (").append(outcome.text).append(")");
    }
    return described;
}

// The error record is made last, after the failed login has quit and closed; a zero byte in
// the server's text is shown as "\0" rather than ending the description there.
HRESULT CPOP3::Connect() {
    return corvelin::Guarded([&] {
        const bool connected = m_client.Connect(m_serverAddr, m_username, m_password, m_serverPort);
        // Stands before the branch so that a failed connection is recorded as well as a successful
        // one.
        KeepTlsInfo();
        if (connected) {
            return S_OK;
        }
        return ReportError(CLSID_POP3, ShowZeroBytes(DescribeConnectFailure()).c_str());
    });
}

HRESULT CPOP3::Disconnect() {
    return corvelin::Guarded([&] {
        m_client.Quit();
        return S_OK;
    });
}

HRESULT CPOP3::GetLastCommandResponse(BSTR* result) {
    return corvelin::Guarded(
        [&] { return corvelin::ReturnText(result, m_client.GetLastResponse()); });
}

// A POP3 server only marks the message here and removes it when the session ends with QUIT; until
// then Reset takes the marks back.
HRESULT CPOP3::Delete(LONG MsgNo) {
    return corvelin::Guarded([&] {
        m_client.Delete(MsgNo);
        return S_OK;
    });
}

HRESULT CPOP3::Reset() {
    return corvelin::Guarded([&] {
        m_client.Reset();
        return S_OK;
    });
}

HRESULT CPOP3::GetMessageCount(LONG* result) {
    // Checked before the client is asked, since the lambda writes through the pointer directly.
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        LONG count = 0;
        // Stat fills in both numbers; the mailbox size is not passed on.
        LONG size = 0;
        *result = m_client.Stat(count, size) ? count : 0;
        return S_OK;
    });
}

HRESULT CPOP3::GetMessageSize(LONG MsgNo, LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        // The size is unsigned but LONG is signed: 3000000000 would come out negative, so the
        // result is capped at 2147483647.
        DWORD size = 0;
        const bool found = m_client.GetMessageSize(MsgNo, size);
        *result = found ? static_cast<LONG>(std::min<DWORD>(size, INT32_MAX)) : 0;
        return S_OK;
    });
}

HRESULT CPOP3::GetMessageID(LONG MsgNo, BSTR* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        std::string uid;
        if (!m_client.GetMessageUID(MsgNo, uid)) {
            // Drops anything a failed lookup may have left in the string, so that the caller gets
            // an empty id and not a partial one.
            uid.clear();
        }
        return corvelin::ReturnText(result, uid);
    });
}

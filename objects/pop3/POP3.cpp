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

CPOP3::~CPOP3() {
    ClearSecret(m_password);
}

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
        ClearSecret(m_password);
        return PutText(m_password, value);
    });
}
HRESULT CPOP3::get_Timeout(LONG* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnValue(value, m_timeout); });
}
HRESULT CPOP3::put_Timeout(LONG value) {
    return corvelin::Guarded([&] {
        m_timeout = value;
        return S_OK;
    });
}

// The error record is made last, after the failed login has quit and closed; a zero byte in
// the server's text is shown as "\0" rather than ending the description there.
HRESULT CPOP3::Connect() {
    return corvelin::Guarded([&] {
        if (CPOP3Client::Connect(m_serverAddr, m_username, m_password, m_serverPort)) {
            return S_OK;
        }
        // The server's text is shown cut to a bounded length; why its reply failed, when it did
        // not simply come back negative, follows it.
        std::string described = "Connect failed! " + CutServerText(GetLastResponse());
        if (!GetLastFailure().empty()) {
            described.append(GetLastResponse().empty() ? "(" : " (")
                .append(GetLastFailure())
                .append(")");
        }
        return ReportError(CLSID_POP3, ShowZeroBytes(described).c_str());
    });
}

HRESULT CPOP3::Disconnect() {
    return corvelin::Guarded([&] {
        Quit();
        return S_OK;
    });
}

HRESULT CPOP3::GetLastCommandResponse(BSTR* result) {
    return corvelin::Guarded([&] { return corvelin::ReturnText(result, GetLastResponse()); });
}

HRESULT CPOP3::Delete(LONG MsgNo) {
    return corvelin::Guarded([&] {
        CPOP3Client::Delete(MsgNo);
        return S_OK;
    });
}

HRESULT CPOP3::Reset() {
    return corvelin::Guarded([&] {
        CPOP3Client::Reset();
        return S_OK;
    });
}

HRESULT CPOP3::GetMessageCount(LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        LONG count = 0;
        LONG size = 0;
        *result = Stat(count, size) ? count : 0;
        return S_OK;
    });
}

HRESULT CPOP3::GetMessageSize(LONG MsgNo, LONG* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    return corvelin::Guarded([&] {
        DWORD size = 0;
        const bool found = CPOP3Client::GetMessageSize(MsgNo, size);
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
        if (!GetMessageUID(MsgNo, uid)) {
            uid.clear();
        }
        return corvelin::ReturnText(result, uid);
    });
}

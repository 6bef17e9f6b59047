// The IMAP object's settings, connection and failure reports.
#include "objects/imap/IMAP.h"

#include "component/MemberResult.h"
#include "component/ReportError.h"
#include "dialogue/FormatText.h"
#include "dialogue/SecretText.h"
#include "objects/imap/Utf8Text.h"

using corvelin::ClearSecret;
using corvelin::PutText;

// Reads the client's last response at the moment of the call, so call it straight after the step
// that failed. The text is handed on as a C string, which a raw zero byte would cut short.
HRESULT CIMAP::Report(const char* member) {
    return ReportError(
        CLSID_IMAP,
        ShowZeroBytes(std::string(member) + " failed! " + m_client.LastResponse()).c_str());
}

// A port that was set wins. 0 stands for none set, and the choice then follows the security
// setting at the time of the call, so putting 0 back restores the default.
LONG CIMAP::Port() const {
    if (m_serverPort != 0) {
        return m_serverPort;
    }
    return m_client.Settings().security == STransportSettings::SECURITY_IMPLICIT ? DEFAULT_TLS_PORT
                                                                                 : DEFAULT_PORT;
}

HRESULT CIMAP::get_ServerAddr(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::ReturnText(value, m_serverAddr); });
}
HRESULT CIMAP::put_ServerAddr(BSTR value) {
    return PutText(m_serverAddr, value);
}
HRESULT CIMAP::get_ServerPort(LONG* value) {
    return corvelin::ReturnValue(value, Port());
}
HRESULT CIMAP::put_ServerPort(LONG value) {
    m_serverPort = value;
    return S_OK;
}
HRESULT CIMAP::get_Username(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::imap::ReturnUtf8(value, m_username); });
}
// The user name and the password go to the server in UTF-8 (RFC 9051 §6.2.3, RFC 4616).
HRESULT CIMAP::put_Username(BSTR value) {
    return corvelin::Guarded([&] {
        m_username = corvelin::imap::Utf8FromBstr(value);
        return S_OK;
    });
}
HRESULT CIMAP::get_Password(BSTR* value) {
    return corvelin::Guarded([&] { return corvelin::imap::ReturnUtf8(value, m_password); });
}
HRESULT CIMAP::put_Password(BSTR value) {
    return corvelin::Guarded([&] {
        // The old password is cleared before the conversion, so it does not stay behind when
        // Utf8FromBstr throws.
        ClearSecret(m_password);
        std::string password = corvelin::imap::Utf8FromBstr(value);
        // After the swap the local holds the member's former string, which is cleared before it is
        // destroyed.
        m_password.swap(password);
        ClearSecret(password);
        return S_OK;
    });
}
HRESULT CIMAP::get_Timeout(LONG* value) {
    return corvelin::ReturnValue(value, m_client.Settings().timeoutMs);
}
HRESULT CIMAP::put_Timeout(LONG value) {
    m_client.Settings().timeoutMs = value;
    return S_OK;
}

HRESULT CIMAP::Connect() {
    return corvelin::Guarded([&] {
        // Both lists belong to the earlier session. They are emptied before the attempt, so even
        // after a failed one GetMailboxName and GetSearchResult refuse every index until they are
        // filled again.
        m_mailboxes.clear();
        m_searchResult.clear();
        const bool connected = m_client.Connect(m_serverAddr, Port(), m_username, m_password);
        // Called before the outcome is looked at, so that it runs for a failed attempt too.
        KeepTlsInfo();
        if (connected) {
            return S_OK;
        }
        // Words of our own, not a server's reply, go in parentheses.
        return m_client.ConnectFailed()
                   ? ReportError(
                         CLSID_IMAP,
                         ShowZeroBytes("Connect failed! (" + m_client.LastResponse() + ")").c_str())
                   : Report("Connect");
    });
}

HRESULT CIMAP::Disconnect() {
    return corvelin::Guarded([&] {
        m_client.Logout();
        return S_OK;
    });
}

HRESULT CIMAP::GetLastCommandResponse(BSTR* result) {
    return corvelin::Guarded([&] { return corvelin::ReturnText(result, m_client.LastResponse()); });
}

HRESULT CIMAP::get_Capabilities(BSTR* value) {
    return corvelin::Guarded([&] {
        std::string joined;
        for (const std::string& capability : m_client.Capabilities()) {
            // The separator goes before a name once something has been joined: IMAP4REV1 and IDLE
            // give "IMAP4REV1 IDLE", and no capabilities give an empty string.
            joined.append(joined.empty() ? "" : " ").append(capability);
        }
        return corvelin::ReturnText(value, joined);
    });
}

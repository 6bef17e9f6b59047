// What a mail object over a line-protocol client (POP3, IMAP, SMTP) holds beside its
// interfaces: the client, the trace recorder its transport reports to, the account of the next
// Connect and the TLS info of the last one; with the accessors that the shared member helpers ask
// for (CTransportMembers, CMailLogin, CTraceMembers). An extra base of the object:
//
//     class CPOP3 : public corvelin::CDualObject<CPOP3, IPOP3, ..., CTraceMembers<CPOP3>>,
//                   public corvelin::CMailClientObject<CPOP3Client> { ... };
//
// Client must offer Settings(), LoginSettings() and Transport() (its CLineTransport).
#pragma once

#include <string>

#include "dialogue/SecretText.h"
#include "dialogue/TransportSettings.h"
#include "objects/TraceRecorder.h"
#include "sasl/LoginSettings.h"

namespace corvelin {

template <class Client>
class CMailClientObject {
public:
    // For CTransportMembers: the settings of the next Connect, the TLS info of the last one
    // (kept after Disconnect).
    STransportSettings& TransportSettings() { return m_client.Settings(); }
    std::string TransportTlsInfo() const { return m_tlsInfo; }
    // For CMailLogin.
    CLoginSettings& LoginSettings() { return m_client.LoginSettings(); }
    // For CTraceMembers.
    CTraceRecorder& TraceRecorder() { return m_trace; }

    CMailClientObject(const CMailClientObject&) = delete;
    CMailClientObject& operator=(const CMailClientObject&) = delete;

protected:
    CMailClientObject() { m_client.Transport().SetTrace(&m_trace); }
    // Clears the stored password; the client then ends a connection still open.
    ~CMailClientObject() { ClearSecret(m_password); }

    // After each Connect: the TLS info of the connection it made ("" when none became secure).
    void KeepTlsInfo() { m_tlsInfo = m_client.Transport().TlsInfo(); }

    // Before the client, so that it outlives the client's last lines.
    CTraceRecorder m_trace;
    Client m_client;
    std::string m_serverAddr;
    std::string m_username;
    std::string m_password;
    std::string m_tlsInfo;
};

}  // namespace corvelin

// The creatable SMTP object: delivers a Message to an SMTP server, one connection per Send.
//
// Properties are stored as given, without validation. Send reports its failures through the
// thread's error record ("Connect / Login failed (...)" or "SendMessage failed.\n...", a zero
// byte of the server's text written as "\0"); every
// other member returns S_OK (E_POINTER for a null out pointer). Exceptions never leave a member.
//
// The object holds its client (CSMTPConnection) and reads the client's last failure for its
// descriptions. IMailLogin (objects/MailLogin.h) sets the login by SASL mechanism of the next
// Send and tells how the last one went; IProtocolTrace records the lines of its connections;
// ISMTPEnvelope gives the next sends an envelope other than the message's header.
#pragma once

#include <string>

#include "component/ConnectionPointContainer.h"
#include "component/DualObject.h"
#include "component/MemberResult.h"
#include "component/SupportErrorInfo.h"
#include "corvelin/corvelin.h"
#include "objects/MailClientObject.h"
#include "objects/MailLogin.h"
#include "objects/TraceMembers.h"
#include "objects/TransportMembers.h"
#include "smtp/MXLookup.h"
#include "smtp/SMTPConnection.h"

class CSMTP
    : public corvelin::CDualObject<
          CSMTP, ISMTP, IID_ISMTP, CLSID_SMTP, LIBID_Corvelin,
          corvelin::CSupportErrorInfo<IID_ISMTP>,
          corvelin::CConnectionPointContainer<DIID__ISMTPEvents>,
          corvelin::CTransportMembers<CSMTP, ISMTPTransport, IID_ISMTPTransport>, CMailLogin<CSMTP>,
          corvelin::CTraceMembers<CSMTP>, corvelin::CDualInterface<ISMTPSession, IID_ISMTPSession>,
          corvelin::CDualInterface<ISMTPEnvelope, IID_ISMTPEnvelope>>,
      public corvelin::CMailClientObject<CSMTPConnection> {
public:
    // The stored password is cleared when the object goes (by CMailClientObject).
    CSMTP() = default;

    HRESULT get_ServerAddr(BSTR* value) override;
    HRESULT put_ServerAddr(BSTR value) override;
    HRESULT get_ServerPort(LONG* value) override;
    HRESULT put_ServerPort(LONG value) override;
    // E_POINTER without a message, E_INVALIDARG when its GetRef names no message model of this
    // component; neither touches the network. While a session is open (ISMTPSession) it fails
    // with "Send cannot be used while a session is open: call Close first" and sends nothing.
    HRESULT Send(IMessage* msg) override;
    HRESULT get_Username(BSTR* value) override;
    HRESULT put_Username(BSTR value) override;
    HRESULT get_Password(BSTR* value) override;
    HRESULT put_Password(BSTR value) override;
    HRESULT get_LastCommandResponse(BSTR* value) override;
    HRESULT get_TimeoutMS(LONG* value) override;
    HRESULT get_LoginMethod(_SMTPLoginMethod* value) override;
    HRESULT put_LoginMethod(_SMTPLoginMethod value) override;
    // The mail exchanger of the domain of an address (CMXLookup), its host name from GetMX and
    // its dotted IPv4 address (or the host name when it has none) from GetMXIP. S_OK whether one
    // is found or not; result is written only when one is.
    HRESULT GetMX(BSTR Domain, BSTR* result) override;
    HRESULT put_TimeoutMS(LONG value) override;
    HRESULT GetMXIP(BSTR Domain, BSTR* result) override;

    // ISMTPSession (SMTPSession.cpp). Open fails as Send's connection does ("Connect / Login
    // failed (...)"), and an open session is closed (QUIT) before it opens again. Deliver fails
    // as Send's transfer does ("SendMessage failed.\n..."), with "Deliver needs an open session:
    // call Open first" when none is open, and E_POINTER / E_INVALIDARG for the message as Send;
    // after a failed transfer the session carries on: RSET when the connection can carry it,
    // else a new connection (when that fails too, the session is closed). Close sends QUIT and
    // returns S_OK, also when no session is open.
    HRESULT get_UseEHLO(VARIANT_BOOL* value) override;
    HRESULT put_UseEHLO(VARIANT_BOOL value) override;
    HRESULT get_ServerExtensions(BSTR* value) override;
    HRESULT get_LastResponse(BSTR* value) override;
    HRESULT Open() override;
    HRESULT Deliver(IMessage* msg) override;
    HRESULT Close() override;

    // ISMTPEnvelope (SMTPEnvelope.cpp): stored as given and read at each Send and Deliver, whose
    // envelope they then make; the message's header is sent as it is. SendAsLoaded sends a
    // message of this module that still holds the text it was loaded from as that text.
    HRESULT get_EnvelopeFrom(BSTR* value) override;
    HRESULT put_EnvelopeFrom(BSTR value) override;
    HRESULT get_EnvelopeRecipients(BSTR* value) override;
    HRESULT put_EnvelopeRecipients(BSTR value) override;
    HRESULT get_SendAsLoaded(VARIANT_BOOL* value) override;
    HRESULT put_SendAsLoaded(VARIANT_BOOL value) override;

    // ISMTPTransport (CTransportMembers): the TLS info of the last connection that became
    // secure, read from the client's own copy (kept from the handshake on, also after the
    // connection ends) in place of the one CMailClientObject takes after a Connect.
    std::string TransportTlsInfo() const { return m_client.GetTLSInfo(); }

private:
    // The model behind msg, or the failure to return (E_POINTER, E_INVALIDARG).
    static HRESULT ResolveModel(IMessage* msg, CMailMessage*& model);
    // Runs member through Guarded; a dialogue cut short by an exception leaves no connection
    // open and no session.
    template <class Member>
    HRESULT Protected(Member member) {
        return corvelin::Guarded([&] {
            try {
                return member();
            } catch (...) {
                m_sessionOpen = false;
                m_client.Disconnect(false);
                throw;
            }
        });
    }
    bool ConnectToServer();
    // What must hold before a message is sent (its envelope, its signature when asked for):
    // false, with the description of the failure, when it does not.
    bool PrepareMessage(CMailMessage& message, std::string& signedText, std::string& description);
    // SendMessage on the open connection; false with the description of the failure.
    bool TransferMessage(CMailMessage& message, const std::string& signedText,
                         std::string& description);
    HRESULT SendAlone(CMailMessage& message);
    HRESULT DeliverInSession(CMailMessage& message);
    void ResumeSession();
    HRESULT Fail(const std::string& description);
    // The text of the client's last failure, for the descriptions.
    const std::string& ClientFailure() const { return m_client.LastFailure().text; }

    // The data of message when it goes out as the text it was loaded from (SendAsLoaded),
    // made in loaded; else null, and the message is written anew.
    const std::string* LoadedText(CMailMessage& message, std::string& loaded) const;

    bool m_sessionOpen = false;
    bool m_sendAsLoaded = false;

    LONG m_serverPort = 25;
    LONG m_loginMethod = NoLoginMethod;
    CMXLookup m_mxCache;
};

// The creatable POP3 object: reads a mailbox through the POP3 client it holds. Connect, ask for the
// number, sizes and ids of the messages, retrieve whole messages or headers as new Message
// objects, delete, reset, disconnect.
//
// Properties are stored as given, without validation; they take effect at the next Connect
// (the time-out at once: the next reply wait or send). Only Connect reports a failure, through
// the thread's error record ("Connect failed! ", the last failing reply and, when the reply did
// not simply come back negative, its cause in parentheses; a zero byte written as "\0");
// every other member returns S_OK whatever the server answered (E_POINTER for a null out
// pointer, E_OUTOFMEMORY when memory runs out), and the caller learns of failures from
// GetLastCommandResponse and from missing results. Exceptions never leave a member.
//
// IMailLogin (objects/MailLogin.h) sets the login by SASL mechanism of the next Connect
// and tells how the last one went; IPOP3Transport (objects/TransportMembers.h) its security;
// IProtocolTrace (objects/TraceMembers.h) records the dialogue, the password and the SASL
// answers as "<hidden>".
#pragma once

#include <string>

#include "component/ConnectionPointContainer.h"
#include "component/DualObject.h"
#include "component/SupportErrorInfo.h"
#include "corvelin/corvelin.h"
#include "objects/MailClientObject.h"
#include "objects/MailLogin.h"
#include "objects/TraceMembers.h"
#include "objects/TransportMembers.h"
#include "pop3/POP3Client.h"

class CPOP3 : public corvelin::CDualObject<
                  CPOP3, IPOP3, IID_IPOP3, CLSID_POP3, LIBID_Corvelin,
                  corvelin::CSupportErrorInfo<IID_IPOP3>, corvelin::CConnectionPointContainer<>,
                  corvelin::CTransportMembers<CPOP3, IPOP3Transport, IID_IPOP3Transport>,
                  CMailLogin<CPOP3>, corvelin::CTraceMembers<CPOP3>>,
              public corvelin::CMailClientObject<CPOP3Client> {
public:
    // A connection still open is quit when the object goes (by its client).
    CPOP3() = default;

    HRESULT get_ServerAddr(BSTR* value) override;
    HRESULT put_ServerAddr(BSTR value) override;
    HRESULT get_ServerPort(LONG* value) override;
    HRESULT put_ServerPort(LONG value) override;
    HRESULT get_Username(BSTR* value) override;
    HRESULT put_Username(BSTR value) override;
    HRESULT get_Password(BSTR* value) override;
    HRESULT put_Password(BSTR value) override;
    // Connects and logs in (CPOP3Client::Connect); DISP_E_EXCEPTION with the description
    // "Connect failed! " followed by the last failing reply (empty when none came) on failure.
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT GetLastCommandResponse(BSTR* result) override;
    HRESULT get_Timeout(LONG* value) override;
    HRESULT put_Timeout(LONG value) override;
    HRESULT Delete(LONG MsgNo) override;
    // A new Message made from the downloaded text by its PutRaw; result is left as it was when
    // the retrieval fails or no Message can be created.
    HRESULT Retrieve(LONG MsgNo, IMessage** result) override;
    // A new Message made from the message's header (TOP n 0) by the import that Retrieve uses:
    // it reads the header as a message without body, keeps it as its raw text, and gets no date
    // and no priority the header does not name; result as for Retrieve.
    HRESULT RetrieveHeader(LONG MsgNo, IMessage** result) override;
    // The count of a new STAT; 0 when it fails.
    HRESULT GetMessageCount(LONG* result) override;
    // The listed size; 0 when the lookup fails.
    HRESULT GetMessageSize(LONG MsgNo, LONG* result) override;
    // The listed unique id; an empty string when the lookup fails.
    HRESULT GetMessageID(LONG MsgNo, BSTR* result) override;
    HRESULT Reset() override;

    // A new Message object: from this module's own class factory, or, when this module makes
    // none, through the platform by class id. Null when neither can make one.
    static IMessage* NewMessage();
    // Hands retrieved bytes to a new Message: whole to this module's own, else through PutRaw.
    static void PutRetrieved(IMessage& message, std::string text);

private:
    // The description of a failed Connect: "Connect failed! ", the last response cut to a
    // bounded length, and the cause of the failure in parentheses when it has one.
    std::string DescribeConnectFailure() const;

    LONG m_serverPort = 110;
};

// The creatable IMAP object: reads, searches, flags, moves and stores mail on an IMAP server
// through the IMAP client it holds. Connect, list and select mailboxes, search, retrieve whole
// messages or headers as new Message objects (without setting \Seen), change flags, copy, move,
// delete and expunge, append a Message, wait for new mail, disconnect.
//
// Properties are stored as given; they take effect at the next Connect (the time-out at the
// next wait). Every member that asks the server something reports a failure through the
// thread's error record (DISP_E_EXCEPTION, source "Corvelin.IMAP.1"), described as the member's
// name, " failed! " and the client's last response ("Connect failed! A0002 NO
// [AUTHENTICATIONFAILED] Authentication failed."), a zero byte written as "\0". Exceptions
// never leave a member; E_POINTER for a null out pointer, E_OUTOFMEMORY when memory runs out.
//
// IMailLogin (objects/MailLogin.h) sets the login by SASL mechanism of the next Connect and
// tells how the last one went.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component/DualObject.h"
#include "component/SupportErrorInfo.h"
#include "corvelin/corvelin.h"
#include "imap/IMAPClient.h"
#include "objects/MailClientObject.h"
#include "objects/MailLogin.h"
#include "objects/TraceMembers.h"
#include "objects/TransportMembers.h"

class CIMAP : public corvelin::CDualObject<
                  CIMAP, IIMAP, IID_IIMAP, CLSID_IMAP, LIBID_Corvelin,
                  corvelin::CSupportErrorInfo<IID_IIMAP>,
                  corvelin::CTransportMembers<CIMAP, IIMAPTransport, IID_IIMAPTransport>,
                  CMailLogin<CIMAP>, corvelin::CTraceMembers<CIMAP>>,
              public corvelin::CMailClientObject<CIMAPClient> {
public:
    static constexpr LONG DEFAULT_PORT = 143;
    static constexpr LONG DEFAULT_TLS_PORT = 993;

    // A connection still open is logged out of when the object goes (by its client).
    CIMAP() = default;

    HRESULT get_ServerAddr(BSTR* value) override;
    HRESULT put_ServerAddr(BSTR value) override;
    // 143 until set, or 993 while Security is 2.
    HRESULT get_ServerPort(LONG* value) override;
    HRESULT put_ServerPort(LONG value) override;
    HRESULT get_Username(BSTR* value) override;
    HRESULT put_Username(BSTR value) override;
    HRESULT get_Password(BSTR* value) override;
    HRESULT put_Password(BSTR value) override;
    HRESULT get_Timeout(LONG* value) override;
    HRESULT put_Timeout(LONG value) override;
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT GetLastCommandResponse(BSTR* result) override;
    // The capabilities, space-separated, in upper case.
    HRESULT get_Capabilities(BSTR* value) override;
    // LIST "" "*" on every call; the names are kept for GetMailboxName.
    HRESULT GetMailboxCount(LONG* result) override;
    // A name of the last listing, decoded from modified UTF-7; Index from 0.
    HRESULT GetMailboxName(LONG Index, BSTR* result) override;
    HRESULT CreateMailbox(BSTR Name) override;
    HRESULT SelectMailbox(BSTR Name, LONG* result) override;
    HRESULT get_ReadOnly(VARIANT_BOOL* value) override;
    HRESULT put_ReadOnly(VARIANT_BOOL value) override;
    HRESULT get_Mailbox(BSTR* value) override;
    HRESULT get_UIDValidity(LONG* value) override;
    // The count as the server's untagged EXISTS and EXPUNGE left it (after a NOOP).
    HRESULT GetMessageCount(LONG* result) override;
    HRESULT GetMessageUID(LONG SequenceNumber, LONG* result) override;
    HRESULT Search(BSTR Criteria, LONG* result) override;
    // A UID of the last search; Index from 0.
    HRESULT GetSearchResult(LONG Index, LONG* result) override;
    HRESULT GetMessageSize(LONG UID, LONG* result) override;
    HRESULT GetFlags(LONG UID, BSTR* result) override;
    HRESULT SetFlags(LONG UID, BSTR Flags, VARIANT_BOOL Add) override;
    HRESULT Retrieve(LONG UID, IMessage** result) override;
    // A new Message made from the header alone, as the POP3 object's RetrieveHeader makes it.
    HRESULT RetrieveHeader(LONG UID, IMessage** result) override;
    HRESULT Copy(LONG UID, BSTR Mailbox) override;
    HRESULT Move(LONG UID, BSTR Mailbox) override;
    HRESULT Delete(LONG UID) override;
    HRESULT Expunge() override;
    // Stores the Message's text (its raw text when it was loaded, else as composed).
    HRESULT Append(BSTR Mailbox, IMessage* Message, BSTR Flags) override;
    // The new message count, or -1 when nothing changed within TimeoutMs.
    HRESULT WaitForChange(LONG TimeoutMs, LONG* result) override;

private:
    // Runs one client step: S_OK when it succeeds, else the report "<member> failed! ...".
    HRESULT Report(const char* member);
    LONG Port() const;
    HRESULT RetrieveAs(LONG UID, const char* items, bool header, IMessage** result);

    LONG m_serverPort = 0;  // 0: the default of the security
    bool m_readOnly = false;
    std::vector<std::string> m_mailboxes;
    std::vector<std::uint32_t> m_searchResult;
};

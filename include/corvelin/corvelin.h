// Corvelin: the public header for C++ clients of the Message, SMTP and POP3 objects.
//
// Including this header is all a client needs: it brings the platform's automation services
// (strings, variants, automation dates, code pages, object creation, error records, type
// descriptions and dispatch) and declares the three dual interfaces with their identities. Each
// interface lists its members in vtable order after the IUnknown and IDispatch entries; every
// member returns an HRESULT and hands its result back through the last parameter. Strings are
// BSTRs the caller frees, objects returned are AddRef'd for the caller. The same members can be
// called by name through IDispatch. A client links libcorvelinrt.so.
//
// Installed, this header and the platform headers below stand in <prefix>/include/corvelin/
// (the platform ones in its runtime/ folder, their includes rewritten to match), so that a
// client needs only <prefix>/include on its include path. The headers named here are that
// public set: one more that this header or they include must be added to include/CMakeLists.txt.
#pragma once

#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/Dispatch.h"
#include "platform/ErrorInfo.h"
#include "platform/ObjectRuntime.h"
#include "platform/TypeInfo.h"
#include "platform/TypeLib.h"
#include "platform/Types.h"
#include "platform/Unknown.h"
#include "platform/Variant.h"
#include "platform/VariantTime.h"

// Identities. They are fixed for ever: the registry and compiled clients depend on them.
inline constexpr GUID LIBID_Corvelin = {
    0x6B84E3EA, 0xF28E, 0x4F91, {0xBF, 0x14, 0x86, 0xA5, 0x97, 0x0A, 0x86, 0x40}};
inline constexpr CLSID CLSID_Message = {
    0x0EC21841, 0x9356, 0x450B, {0xA2, 0x59, 0x5F, 0xCA, 0x09, 0xD7, 0x33, 0xA1}};
inline constexpr CLSID CLSID_SMTP = {
    0x1772DC85, 0xE837, 0x4FA4, {0x80, 0x83, 0xFD, 0x0D, 0x6E, 0x1A, 0xDA, 0xA2}};
inline constexpr CLSID CLSID_POP3 = {
    0x65220C44, 0x74E5, 0x42FF, {0x94, 0xEA, 0xFD, 0xF1, 0x1C, 0x17, 0xD7, 0xB2}};
inline constexpr IID IID_IMessage = {
    0x236F4384, 0xFCFF, 0x425E, {0xAC, 0x50, 0x02, 0xDF, 0x93, 0x25, 0x44, 0xFD}};
inline constexpr IID IID_ISMTP = {
    0x436B9E6E, 0xB9A5, 0x40CA, {0x9D, 0xE9, 0x8D, 0x46, 0xB7, 0x97, 0xAB, 0x30}};
inline constexpr IID IID_IPOP3 = {
    0x8CB430A2, 0xB294, 0x476F, {0xA3, 0xF0, 0x71, 0xB3, 0xB9, 0x38, 0xE8, 0x87}};
inline constexpr IID DIID__ISMTPEvents = {
    0xDD1CA23D, 0x8040, 0x4720, {0x81, 0x50, 0x9A, 0x80, 0xB8, 0x1E, 0x3F, 0x51}};
inline constexpr IID DIID__IPOP3Events = {
    0xCEB0C4EA, 0x35E7, 0x4DFD, {0xBE, 0x18, 0x54, 0x7D, 0x7D, 0xB5, 0x00, 0xDE}};

// Priority of a message, written as the X-Priority family of header lines.
enum _MessagePriorityLevel : LONG {
    Highest = 1,
    High = 2,
    Normal = 3,
    Low = 4,
    Lowest = 5,
};

// How SMTP.Send logs in before the transfer.
enum _SMTPLoginMethod : LONG {
    NoLoginMethod = 0,
    CramMD5Method = 1,
    AuthLoginMethod = 2,
    LoginPlainMethod = 3,
};

// One e-mail message: composed through its properties, or loaded from raw MIME text.
struct IMessage : IDispatch {
    virtual HRESULT get_Sender(BSTR* value) = 0;
    virtual HRESULT put_Sender(BSTR value) = 0;
    virtual HRESULT get_Recipients(BSTR* value) = 0;
    virtual HRESULT put_Recipients(BSTR value) = 0;
    virtual HRESULT get_Text(BSTR* value) = 0;
    virtual HRESULT put_Text(BSTR value) = 0;
    virtual HRESULT GetRaw(BSTR* result) = 0;
    virtual HRESULT get_Subject(BSTR* value) = 0;
    virtual HRESULT put_Subject(BSTR value) = 0;
    // A 32-bit handle that the SMTP object resolves to this message's model (addresses are
    // 64 bits wide here, so the handle is not an address).
    virtual HRESULT GetRef(LONG* result) = 0;
    virtual HRESULT get_ReplyTo(BSTR* value) = 0;
    virtual HRESULT put_ReplyTo(BSTR value) = 0;
    virtual HRESULT get_TextHTML(BSTR* value) = 0;
    virtual HRESULT put_TextHTML(BSTR value) = 0;
    virtual HRESULT AddAttachment(BSTR FilePath) = 0;
    virtual HRESULT get_RequestReadConfirm(LONG* value) = 0;
    virtual HRESULT put_RequestReadConfirm(LONG value) = 0;
    virtual HRESULT get_RecipientsCC(BSTR* value) = 0;
    virtual HRESULT put_RecipientsCC(BSTR value) = 0;
    virtual HRESULT get_RecipientsBCC(BSTR* value) = 0;
    virtual HRESULT put_RecipientsBCC(BSTR value) = 0;
    virtual HRESULT get_PriorityLevel(_MessagePriorityLevel* value) = 0;
    virtual HRESULT put_PriorityLevel(_MessagePriorityLevel value) = 0;
    virtual HRESULT AddCustomHeader(BSTR HeaderLine) = 0;
    virtual HRESULT get_Date(DATE* value) = 0;
    virtual HRESULT put_Date(DATE value) = 0;
    virtual HRESULT PutRaw(BSTR Data) = 0;
    virtual HRESULT GetAttachmentCount(LONG* result) = 0;
    virtual HRESULT GetAttachmentName(LONG Index, BSTR* result) = 0;
    virtual HRESULT SaveAttachment(LONG Index, BSTR FilePath) = 0;
    virtual HRESULT GetHeader(BSTR* result) = 0;
    virtual HRESULT GetAttachmentSize(LONG Index, LONG* result) = 0;
    virtual HRESULT get_CharSet(BSTR* value) = 0;
    virtual HRESULT put_CharSet(BSTR value) = 0;
    virtual HRESULT CharsetDecode(BSTR Text, BSTR CharSet, BSTR* result) = 0;
    virtual HRESULT GetSize(LONG* result) = 0;
    virtual HRESULT SaveToFile(BSTR Filename) = 0;
    virtual HRESULT LoadFromFile(BSTR Filename) = 0;
    virtual HRESULT GetOriginalHeader(BSTR* result) = 0;
    virtual HRESULT ClearAttachment(LONG Index, LONG* result) = 0;
    virtual HRESULT ClearAllAttachments(LONG* result) = 0;
};

// Delivers a Message to an SMTP server and looks up mail exchangers.
// The TimeoutMS setter stands after GetMX: callers compiled against this order depend on it.
struct ISMTP : IDispatch {
    virtual HRESULT get_ServerAddr(BSTR* value) = 0;
    virtual HRESULT put_ServerAddr(BSTR value) = 0;
    virtual HRESULT get_ServerPort(LONG* value) = 0;
    virtual HRESULT put_ServerPort(LONG value) = 0;
    virtual HRESULT Send(IMessage* msg) = 0;
    virtual HRESULT get_Username(BSTR* value) = 0;
    virtual HRESULT put_Username(BSTR value) = 0;
    virtual HRESULT get_Password(BSTR* value) = 0;
    virtual HRESULT put_Password(BSTR value) = 0;
    virtual HRESULT get_LastCommandResponse(BSTR* value) = 0;
    virtual HRESULT get_TimeoutMS(LONG* value) = 0;
    virtual HRESULT get_LoginMethod(_SMTPLoginMethod* value) = 0;
    virtual HRESULT put_LoginMethod(_SMTPLoginMethod value) = 0;
    virtual HRESULT GetMX(BSTR Domain, BSTR* result) = 0;
    virtual HRESULT put_TimeoutMS(LONG value) = 0;
    virtual HRESULT GetMXIP(BSTR Domain, BSTR* result) = 0;
};

// Reads, retrieves and deletes the messages of a POP3 mailbox.
struct IPOP3 : IDispatch {
    virtual HRESULT get_ServerAddr(BSTR* value) = 0;
    virtual HRESULT put_ServerAddr(BSTR value) = 0;
    virtual HRESULT get_ServerPort(LONG* value) = 0;
    virtual HRESULT put_ServerPort(LONG value) = 0;
    virtual HRESULT get_Username(BSTR* value) = 0;
    virtual HRESULT put_Username(BSTR value) = 0;
    virtual HRESULT get_Password(BSTR* value) = 0;
    virtual HRESULT put_Password(BSTR value) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT GetLastCommandResponse(BSTR* result) = 0;
    virtual HRESULT get_Timeout(LONG* value) = 0;
    virtual HRESULT put_Timeout(LONG value) = 0;
    virtual HRESULT Delete(LONG MsgNo) = 0;
    virtual HRESULT Retrieve(LONG MsgNo, IMessage** result) = 0;
    virtual HRESULT RetrieveHeader(LONG MsgNo, IMessage** result) = 0;
    virtual HRESULT GetMessageCount(LONG* result) = 0;
    virtual HRESULT GetMessageSize(LONG MsgNo, LONG* result) = 0;
    virtual HRESULT GetMessageID(LONG MsgNo, BSTR* result) = 0;
    virtual HRESULT Reset() = 0;
};

// Event interfaces: dispatch-only and without members; sinks may connect to SMTP's point.
struct _ISMTPEvents : IDispatch {};
struct _IPOP3Events : IDispatch {};

// Transport settings of SMTP and POP3: TLS and the check of the server's certificate. Each
// object answers its transport interface beside its own; through IDispatch the members are
// found by name after those of ISMTP or IPOP3 (their dispatch ids start at 100).
//   Security      0 = none (the default); 1 = STARTTLS for SMTP (RFC 3207) or STLS for POP3
//                 (RFC 2595), required; 2 = TLS from the first byte (ports 465 and 995)
//   VerifyServer  the certificate must lead to a trusted authority and name ServerAddr (its
//                 host name, or its IP address); default true
//   CAFile        a PEM bundle of authorities to trust instead of the system's store
//   TLSInfo       after a secure connection its protocol version, cipher and the server
//                 certificate's subject ("TLSv1.3; TLS_AES_256_GCM_SHA384; CN=..."); else empty
inline constexpr IID IID_ISMTPTransport = {
    0x794AAC0E, 0x9580, 0x4BD8, {0xA9, 0x1B, 0x4C, 0xA8, 0xB0, 0x98, 0xDA, 0x14}};
inline constexpr IID IID_IPOP3Transport = {
    0x3AE9173A, 0xFB6B, 0x4313, {0x94, 0x5B, 0xA1, 0x4F, 0xE8, 0x38, 0x37, 0x4C}};

struct ISMTPTransport : IDispatch {
    virtual HRESULT get_Security(LONG* value) = 0;
    virtual HRESULT put_Security(LONG value) = 0;
    virtual HRESULT get_VerifyServer(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_VerifyServer(VARIANT_BOOL value) = 0;
    virtual HRESULT get_CAFile(BSTR* value) = 0;
    virtual HRESULT put_CAFile(BSTR value) = 0;
    virtual HRESULT get_TLSInfo(BSTR* value) = 0;
};

struct IPOP3Transport : IDispatch {
    virtual HRESULT get_Security(LONG* value) = 0;
    virtual HRESULT put_Security(LONG value) = 0;
    virtual HRESULT get_VerifyServer(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_VerifyServer(VARIANT_BOOL value) = 0;
    virtual HRESULT get_CAFile(BSTR* value) = 0;
    virtual HRESULT put_CAFile(BSTR value) = 0;
    virtual HRESULT get_TLSInfo(BSTR* value) = 0;
};

// Sessions on SMTP: several messages over one connection, and the SMTP extensions. SMTP answers
// this interface beside ISMTP; through IDispatch its members are found by name after ISMTP's
// (their dispatch ids start at 200). Send is not changed by it, except that it fails while a
// session is open.
//   UseEHLO           greet with EHLO even without a login, and use what the server offers:
//                     SIZE, PIPELINING, 8BITMIME, SMTPUTF8; default false
//   ServerExtensions  the extension lines of the last reply to EHLO, keyword and parameters as
//                     sent, one a line (CR LF between them); empty after HELO
//   LastResponse      the server's last reply, every line of it
//   Open              connects, secures and logs in as Send does, and keeps the connection
//   Deliver           sends one message over the open connection; after a refused message the
//                     transaction is reset (RSET) and the session stays open
//   Close             QUIT; nothing when no session is open
inline constexpr IID IID_ISMTPSession = {
    0x85D61DC0, 0x26E8, 0x4CC7, {0xAD, 0x0E, 0x8E, 0x0F, 0x7D, 0xAB, 0xD1, 0x9F}};

struct ISMTPSession : IDispatch {
    virtual HRESULT get_UseEHLO(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_UseEHLO(VARIANT_BOOL value) = 0;
    virtual HRESULT get_ServerExtensions(BSTR* value) = 0;
    virtual HRESULT get_LastResponse(BSTR* value) = 0;
    virtual HRESULT Open() = 0;
    virtual HRESULT Deliver(IMessage* msg) = 0;
    virtual HRESULT Close() = 0;
};

// DKIM signing (RFC 6376) of the messages a Message composes. Message answers this interface
// beside IMessage; through IDispatch its members are found by name after IMessage's (their
// dispatch ids start at 500). With DKIMSign true, GetRaw, GetSize, SaveToFile and SMTP.Send
// write a DKIM-Signature field first, over exactly the bytes that follow it; a message that
// cannot be signed fails them with a description of why, and nothing is sent unsigned. A
// message loaded by PutRaw or LoadFromFile and not changed since is read back as it came.
//   DKIMDomain            d=: the From address's domain or a parent of it
//   DKIMSelector          s=: the key's record lies at <selector>._domainkey.<domain>
//   DKIMKeyFile           a PEM private key, RSA of 1024 bits or more, or Ed25519 (ed25519-sha256,
//                         RFC 8463); read at each signing, never kept
//   DKIMHeaders           the fields to sign, names separated by ":"; From is always signed;
//                         default "From:To:Cc:Subject:Date:Message-ID:MIME-Version:Content-Type"
//   DKIMCanonicalization  "relaxed/relaxed" (the default) or "simple/simple"
//   DKIMSign              whether to sign; default false
// DKIMHeaders and DKIMCanonicalization refuse a text they cannot take with E_INVALIDARG and
// keep their value.
inline constexpr IID IID_IMessageSigning = {
    0x18C91A96, 0x53C3, 0x4A51, {0x91, 0xB8, 0x62, 0x65, 0x65, 0x3F, 0x1E, 0xF3}};

struct IMessageSigning : IDispatch {
    virtual HRESULT get_DKIMDomain(BSTR* value) = 0;
    virtual HRESULT put_DKIMDomain(BSTR value) = 0;
    virtual HRESULT get_DKIMSelector(BSTR* value) = 0;
    virtual HRESULT put_DKIMSelector(BSTR value) = 0;
    virtual HRESULT get_DKIMKeyFile(BSTR* value) = 0;
    virtual HRESULT put_DKIMKeyFile(BSTR value) = 0;
    virtual HRESULT get_DKIMHeaders(BSTR* value) = 0;
    virtual HRESULT put_DKIMHeaders(BSTR value) = 0;
    virtual HRESULT get_DKIMCanonicalization(BSTR* value) = 0;
    virtual HRESULT put_DKIMCanonicalization(BSTR value) = 0;
    virtual HRESULT get_DKIMSign(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_DKIMSign(VARIANT_BOOL value) = 0;
};

// More members of Message, answered beside IMessage; through IDispatch they are found by name
// after IMessage's (their dispatch ids start at 300).
//   MessageID                 the Message-ID value, angle brackets included: that of the loaded
//                             text, the one set, or the one generated when the message was last
//                             composed; empty when there is none. Setting one (brackets added
//                             when missing) makes every composition write it.
//   GenerateMessageID         when true, composing writes "Message-ID: <unique@domain>", the
//                             domain of the sender's address (else the host name); generated
//                             once, then kept. Default false: no Message-ID unless one was set.
//   GetAttachmentContentType  the content type of attachment Index (result untouched when Index
//                             locates none)
//   AddAttachmentAs           attaches the one file at FilePath (never split at "," or ";") as
//                             Name and of type ContentType; an empty Name is the file's own, an
//                             empty ContentType the one the name gives (as AddAttachment types
//                             a file). Fails with "AddAttachmentAs error" when FilePath names no
//                             regular file.
inline constexpr IID IID_IMessage2 = {
    0xC8257015, 0xFD5D, 0x4ADB, {0x8F, 0x9B, 0xE7, 0xE5, 0xA3, 0x1E, 0x35, 0x3A}};

struct IMessage2 : IDispatch {
    virtual HRESULT get_MessageID(BSTR* value) = 0;
    virtual HRESULT put_MessageID(BSTR value) = 0;
    virtual HRESULT get_GenerateMessageID(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_GenerateMessageID(VARIANT_BOOL value) = 0;
    virtual HRESULT GetAttachmentContentType(LONG Index, BSTR* result) = 0;
    virtual HRESULT AddAttachmentAs(BSTR FilePath, BSTR Name, BSTR ContentType) = 0;
};

// Logins by SASL mechanism, on SMTP and on POP3 (one interface for both). Through IDispatch the
// members are found by name after the object's own (their dispatch ids start at 400).
//   Mechanism       "" (the default: SMTP's LoginMethod, POP3's USER and PASS), "AUTO", "PLAIN",
//                   "LOGIN", "CRAM-MD5", "SCRAM-SHA-256", "XOAUTH2" or "OAUTHBEARER", any case
//                   (read back in upper case); any other name: E_INVALIDARG, setting unchanged.
//                   The server must offer it (SMTP: EHLO's AUTH; POP3: CAPA's SASL). AUTO takes
//                   the strongest offered that the credentials allow: with AccessToken set,
//                   OAUTHBEARER, then XOAUTH2; with Password, SCRAM-SHA-256, then PLAIN or LOGIN
//                   (over TLS, or with AllowPlainText), then CRAM-MD5
//   AccessToken     an OAuth 2.0 access token for XOAUTH2 and OAUTHBEARER, with Username; a
//                   secret like the password: reading it gives ""
//   AllowPlainText  whether AUTO may choose PLAIN or LOGIN without TLS; default false
//   MechanismUsed   the mechanism of the last login when it succeeded, else ""
//   LoginResponse   the server's last reply of the last login exchange (a refusal's reply tells
//                   a wrong password from a missing mechanism), else ""
inline constexpr IID IID_IMailLogin = {
    0x1E2057A8, 0x8BD6, 0x480D, {0x95, 0x94, 0x53, 0x23, 0x43, 0x29, 0x70, 0x47}};

struct IMailLogin : IDispatch {
    virtual HRESULT get_Mechanism(BSTR* value) = 0;
    virtual HRESULT put_Mechanism(BSTR value) = 0;
    virtual HRESULT get_AccessToken(BSTR* value) = 0;
    virtual HRESULT put_AccessToken(BSTR value) = 0;
    virtual HRESULT get_AllowPlainText(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_AllowPlainText(VARIANT_BOOL value) = 0;
    virtual HRESULT get_MechanismUsed(BSTR* value) = 0;
    virtual HRESULT get_LoginResponse(BSTR* value) = 0;
};

// Reads, searches, flags, moves and stores the messages of an IMAP mail store (RFC 3501):
// ProgID "Corvelin.IMAP". Messages are named by their UIDs; GetMailboxName and GetSearchResult
// count from 0, sequence numbers (GetMessageUID) from 1, as the server does. A UID or
// UIDVALIDITY above 2^31 - 1 reads as the negative LONG of the same 32 bits. The transport
// members are on IIMAPTransport (as on ISMTPTransport; Security 2 uses port 993).
inline constexpr CLSID CLSID_IMAP = {
    0xAACA6EFA, 0x95A4, 0x40AA, {0xAF, 0xB0, 0x4B, 0x9F, 0x2E, 0x15, 0xB8, 0xC0}};
inline constexpr IID IID_IIMAP = {
    0x98BF0D9A, 0x737F, 0x4071, {0x97, 0xE9, 0xFE, 0xC0, 0x77, 0x79, 0x60, 0x5E}};
inline constexpr IID IID_IIMAPTransport = {
    0xFE4CB772, 0x3885, 0x4235, {0x8D, 0xE6, 0x93, 0xF4, 0x84, 0x53, 0xD7, 0xD1}};

struct IIMAP : IDispatch {
    virtual HRESULT get_ServerAddr(BSTR* value) = 0;
    virtual HRESULT put_ServerAddr(BSTR value) = 0;
    virtual HRESULT get_ServerPort(LONG* value) = 0;
    virtual HRESULT put_ServerPort(LONG value) = 0;
    virtual HRESULT get_Username(BSTR* value) = 0;
    virtual HRESULT put_Username(BSTR value) = 0;
    virtual HRESULT get_Password(BSTR* value) = 0;
    virtual HRESULT put_Password(BSTR value) = 0;
    virtual HRESULT get_Timeout(LONG* value) = 0;
    virtual HRESULT put_Timeout(LONG value) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT GetLastCommandResponse(BSTR* result) = 0;
    virtual HRESULT get_Capabilities(BSTR* value) = 0;
    virtual HRESULT GetMailboxCount(LONG* result) = 0;
    virtual HRESULT GetMailboxName(LONG Index, BSTR* result) = 0;
    virtual HRESULT CreateMailbox(BSTR Name) = 0;
    virtual HRESULT SelectMailbox(BSTR Name, LONG* result) = 0;
    virtual HRESULT get_ReadOnly(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_ReadOnly(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Mailbox(BSTR* value) = 0;
    virtual HRESULT get_UIDValidity(LONG* value) = 0;
    virtual HRESULT GetMessageCount(LONG* result) = 0;
    virtual HRESULT GetMessageUID(LONG SequenceNumber, LONG* result) = 0;
    virtual HRESULT Search(BSTR Criteria, LONG* result) = 0;
    virtual HRESULT GetSearchResult(LONG Index, LONG* result) = 0;
    virtual HRESULT GetMessageSize(LONG UID, LONG* result) = 0;
    virtual HRESULT GetFlags(LONG UID, BSTR* result) = 0;
    virtual HRESULT SetFlags(LONG UID, BSTR Flags, VARIANT_BOOL Add) = 0;
    virtual HRESULT Retrieve(LONG UID, IMessage** result) = 0;
    virtual HRESULT RetrieveHeader(LONG UID, IMessage** result) = 0;
    virtual HRESULT Copy(LONG UID, BSTR Mailbox) = 0;
    virtual HRESULT Move(LONG UID, BSTR Mailbox) = 0;
    virtual HRESULT Delete(LONG UID) = 0;
    virtual HRESULT Expunge() = 0;
    virtual HRESULT Append(BSTR Mailbox, IMessage* Message, BSTR Flags) = 0;
    virtual HRESULT WaitForChange(LONG TimeoutMs, LONG* result) = 0;
};

struct IIMAPTransport : IDispatch {
    virtual HRESULT get_Security(LONG* value) = 0;
    virtual HRESULT put_Security(LONG value) = 0;
    virtual HRESULT get_VerifyServer(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_VerifyServer(VARIANT_BOOL value) = 0;
    virtual HRESULT get_CAFile(BSTR* value) = 0;
    virtual HRESULT put_CAFile(BSTR value) = 0;
    virtual HRESULT get_TLSInfo(BSTR* value) = 0;
};

// The protocol trace of SMTP, POP3 and IMAP: every line sent and received on the object's
// connections, for a caller to show when something goes wrong.
//   TraceEnabled  whether lines are recorded; default false. Setting it true starts a new,
//                 empty trace; false stops recording and keeps the text
//   Trace         the lines since the trace was enabled, each as "C: <line>" (sent) or
//                 "S: <line>" (received) and CR LF; passwords, tokens and their encodings
//                 show as "<hidden>". A trace longer than 1 MiB ends with "... (trace cut)"
inline constexpr IID IID_IProtocolTrace = {
    0xF88B6CA2, 0xECC9, 0x4D45, {0x8B, 0x96, 0xD1, 0xBC, 0xA4, 0xDE, 0xAD, 0xD8}};

struct IProtocolTrace : IDispatch {
    virtual HRESULT get_TraceEnabled(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_TraceEnabled(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Trace(BSTR* value) = 0;
};

// The SMTP envelope of the messages SMTP sends, when it is not the one the message's header
// gives (a relay, a list, a bounce address). SMTP answers this interface beside ISMTP; through
// IDispatch its members are found by name after ISMTP's (their dispatch ids start at 700). Both
// apply to the next Send and Deliver; the message's header is never changed by them.
//   EnvelopeFrom        the MAIL FROM address; default "": the message's From; "<>": the null
//                       reverse path of notices and automatic replies (MAIL FROM:<>)
//   EnvelopeRecipients  the RCPT TO addresses, separated by commas (the white space around each
//                       is ignored); default "": the message's To, Cc and Bcc. The addresses
//                       are checked as the message's are: when one cannot be sent as it is,
//                       nothing is sent
//   SendAsLoaded        whether a Message that holds a text it was loaded from (PutRaw,
//                       LoadFromFile, a retrieved message) and has not been changed since goes
//                       out as that text, its line ends made CR LF, instead of being written
//                       anew from its properties; default false. A message to be signed with
//                       DKIM is always written anew, so that the signature covers what is sent
inline constexpr IID IID_ISMTPEnvelope = {
    0xA2E3B4E3, 0xDBDC, 0x46D0, {0x9A, 0x66, 0x1A, 0x83, 0xF2, 0x72, 0xC7, 0x91}};

struct ISMTPEnvelope : IDispatch {
    virtual HRESULT get_EnvelopeFrom(BSTR* value) = 0;
    virtual HRESULT put_EnvelopeFrom(BSTR value) = 0;
    virtual HRESULT get_EnvelopeRecipients(BSTR* value) = 0;
    virtual HRESULT put_EnvelopeRecipients(BSTR value) = 0;
    virtual HRESULT get_SendAsLoaded(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_SendAsLoaded(VARIANT_BOOL value) = 0;
};

// One client connection to an SMTP server (RFC 5321): connect and greet, log in, transfer
// messages, quit, over the shared line transport (dialogue/LineTransport.h).
//
// Every operation returns true on success. A failing operation keeps its failure (LastFailure:
// how it ended, a text of the form "CSMTPConnection::<method>, <what happened>", and the reply
// code when a reply decided it) and leaves a code in the thread's last error: 22 for an
// unexpected reply, 10043 when no reply line carries the expected code, 10060 for a time-out,
// 10022 for a host name that does not resolve and for a text that cannot be sent as it is (a
// command argument holding CR, LF or a zero byte, an envelope address that CheckEnvelope
// refuses), otherwise the socket's own error. The text of the last reply read is kept apart
// (GetLastResponse). The password and the access token given to a login never appear in a
// failure text, in the last response or in the trace (the transport shows them as "<hidden>"),
// and buffers that held them are cleared before they are released.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dialogue/DialogueOutcome.h"
#include "dialogue/LineTransport.h"
#include "dialogue/ReplyReader.h"
#include "dialogue/TransportSettings.h"
#include "platform/Types.h"
#include "sasl/LoginSettings.h"
#include "smtp/SMTPEnvelope.h"
#include "smtp/SMTPExtensions.h"

class CMailAddress;
class CMailBodyPart;
class CMailMessage;
class CSaslExchange;
class CSaslMechanism;
struct SSaslCredentials;

class CSMTPConnection {
public:
    CSMTPConnection() = default;
    // For reader tests and fuzz targets: replies come from source, on ticks, instead of the
    // transport's socket. Both must outlive the connection.
    CSMTPConnection(CByteSource& source, CTickSource& ticks);
    // Sends QUIT when still connected, then closes the socket.
    virtual ~CSMTPConnection();
    CSMTPConnection(const CSMTPConnection&) = delete;
    CSMTPConnection& operator=(const CSMTPConnection&) = delete;

    // Reads one reply with the reader's own 256-byte buffer (growing on the heap in steps of
    // 4096 bytes) and the line end "\r\n"; true when a line of it carries expectedCode.
    bool ReadResponse(int expectedCode);
    // Reads one complete reply into buffer (capacity bytes), moving to a heap buffer in the
    // growth slot (new[]; the caller delete[]s whatever the slot holds afterwards) when it
    // outgrows it. Bytes that arrive after a complete reply are kept for the next call. Fails on
    // a time-out (the time-out's ms without data, or a reply not whole within ten time-outs:
    // 10060 and a failure text), on the peer's close or a socket error (no text), on a reply
    // longer than MAX_REPLY_BYTES (10040, no text), and when no line carries expectedCode
    // (10043). The reply, without its final line end, is left terminated in the buffer in use;
    // m_lastResponse holds it from the matching line on (or its last line, or the partial text
    // on a failure).
    bool ReadResponse(char* buffer, int capacity, const char* terminator, int expectedCode,
                      char** growth, int growthStep);
    // How the last failed operation ended, with its text (the step that failed, last: a QUIT
    // sent after a failure does not replace it); Ok with no text before any failure and at the
    // start of every Connect.
    const SDialogueOutcome& LastFailure() const { return m_failure; }

    // Opens the connection to host:port (from localAddress when it is neither null nor empty),
    // waiting at most the time-out (at least POLL_STEP_MS) for it to stand (a connection that
    // does not fails with 10060 and the "Could not connect" text), reads the 220 greeting and
    // greets with HELO (loginMethod 0) or with EHLO and the login of that method (1 CRAM-MD5, 2
    // AUTH LOGIN, 3 AUTH LOGIN PLAIN). On a failure after the TCP connection stood, QUIT is sent
    // and the connection closed before false is returned; the failure kept names the failed
    // step, and the last response stays the reply that refused it (not QUIT's). A host holding a
    // zero byte fails as one that does not resolve (10022), before any connection. The HELO name
    // and the credentials travel whole: one holding a zero byte (or a CR or LF where it would go
    // out as it is) is refused where it would be sent, with last error 10022, and nothing of it is
    // sent. Over TLS (Settings) the same dialogue runs inside the secure connection: from the first
    // byte (SECURITY_IMPLICIT), or after EHLO, STARTTLS and the handshake, followed by a new EHLO
    // (SECURITY_STARTTLS, RFC 3207; then with loginMethod 0 that EHLO stands in for HELO). A
    // server that does not offer or refuses STARTTLS, and a handshake or a verification that
    // fails, fail the connection before any login or message, with a text naming the server that
    // comes last: "CSMTPConnection::StartTLS, The SMTP server %s does not offer STARTTLS", "...
    // refused STARTTLS: <reply>", "CSMTPConnection::<Connect|StartTLS>, TLS handshake with the
    // SMTP server %s on port %d failed: <reason>" (after a failed handshake no QUIT is sent).
    // With a SASL mechanism set (LoginSettings), that mechanism logs in instead of loginMethod's
    // exchange, whatever loginMethod is: EHLO, then AUTH with the mechanism, which the reply to
    // EHLO must list (or the one AUTO chooses among those listed), its initial response on the
    // AUTH line when the line stays within 512 octets (RFC 4954 §4). The user name and password
    // are the credentials, with the token of LoginSettings. A failed login closes the connection
    // (QUIT) and reports last "CSMTPConnection::Login, <what happened>" naming the mechanism and
    // the server's reply; LoginSettings then holds that reply (LoginResponse), and after a
    // success also the mechanism (MechanismUsed).
    bool Connect(std::string_view host, int loginMethod, std::string_view user,
                 std::string_view password, int port, const char* localAddress);
    // Sends HELO and expects 250.
    bool ConnectSMTP(std::string_view domain);
    // Sends QUIT (when sendQuit) and closes; true only when QUIT was answered with 221. After a
    // failed send, or inside an unfinished data phase, the connection cannot carry QUIT: it is
    // closed without it (the server discards an unfinished message).
    bool Disconnect(bool sendQuit);
    // Disconnect(true) after a failed step: the reply to QUIT gets one time-out in all (not the
    // ten of any other reply), so that a server which has just held the caller for one reply's
    // bounds cannot do so again.
    bool QuitAfterFailure();
    std::string GetLastResponse() const { return m_lastResponse; }
    // Why the last reply read failed, when it was not complete: CReplyReader::DescribeFailure's
    // words ("the reply timed out", "the server closed the connection", "the reply is longer
    // than 1048576 bytes", ...); empty after a complete reply and at the start of Connect. The
    // texts "An unexpected SMTP login response was received" and "An unexpected HELO/EHLO
    // response was received" of a failed Connect are followed by ", " and these words.
    const std::string& GetLastReadFailure() const { return m_lastReadFailure; }

    // Sends EHLO, expects 250, then logs in by loginMethod (any other value than 1 to 3 fails,
    // as a bad argument, without a text of its own). The server's list of extensions is not
    // examined.
    bool ConnectESMTP(std::string_view domain, std::string_view user, std::string_view password,
                      int loginMethod);
    // AUTH CRAM-MD5 (RFC 2195).
    bool CramLogin(std::string_view user, std::string_view password);
    // AUTH LOGIN: base64 prompts "Username:" and "Password:" answered in base64.
    bool AuthLogin(std::string_view user, std::string_view password);
    // "AUTH LOGIN PLAIN": the prompts and answers of AUTH LOGIN, in clear text.
    bool AuthLoginPlain(std::string_view user, std::string_view password);

    // Checks every address of message's envelope (EnvelopeSettings: the sender's, then each
    // recipient's) with IsSafeEnvelopeAddress. At the first one that fails: false, last error
    // 10022, and the failure "CSMTPConnection::CheckEnvelope, The sender address "<address>" holds
    // characters that an envelope address cannot carry" ("recipient" for a recipient). Sends
    // nothing, so a caller can check before it connects.
    bool CheckEnvelope(const CMailMessage& message);
    // Transfers one message over a ready connection: MAIL, one RCPT per envelope recipient (by
    // default each To, Cc and Bcc address), DATA, header, blank line, body, end of data; true after
    // the final 250. The data is the message's own text as ComposeInto writes it (its Transfer
    // form, what ComposeText gives but for the closing delimiter of a multipart body without
    // parts); every line of it that begins with a period, the first line and lines after soft
    // breaks included, goes out with that period doubled exactly once (RFC 5321 §4.5.2), which the
    // server removes again. The envelope is checked first (CheckEnvelope): a message that fails it
    // sends nothing at all.
    //
    // With text given, that text is the data instead, as it is but for the dot-stuffing: the
    // signed composition (made by ComposeSigned) for signed mail, or the text a message was
    // loaded from (LoadedTransferText). Signed mail (the message's DKIM settings on) without it
    // is composed and signed before MAIL, so that a message that cannot be signed sends nothing
    // at all either.
    bool SendMessage(CMailMessage& message, const std::string* text = nullptr);
    // The whole signed text of message (CMailMessage::ComposeInto with its DKIM settings on).
    // False when it cannot be signed, with the failure "CSMTPConnection::ComposeSigned, " and the
    // reason ("DKIM signing failed: ...") and last error 10022, or when a body cannot
    // be read, with the text of a body that cannot be sent. Sends nothing.
    bool ComposeSigned(CMailMessage& message, std::string& text);
    // Sends RCPT TO for one address and expects 250.
    bool SendRCPTForRecipient(const CMailAddress& address);

    // The settings each Connect starts from: security, the check of the server's certificate
    // (verified by default, against the system's store or the PEM bundle of the CA file), and
    // the time-out (60000 ms unless set).
    STransportSettings& Settings() { return m_settings; }
    const STransportSettings& Settings() const { return m_settings; }
    // The transport of the connection (its trace, for one).
    CLineTransport& Transport() { return m_transport; }
    // Protocol version, cipher and server certificate subject of the last connection that
    // became secure; "" after one that did not (reset by every Connect).
    const std::string& GetTLSInfo() const { return m_tlsInfo; }

    // The envelope of the next transfers: the message's own unless set (SSMTPEnvelopeSettings).
    SSMTPEnvelopeSettings& EnvelopeSettings() { return m_envelope; }
    const SSMTPEnvelopeSettings& EnvelopeSettings() const { return m_envelope; }

    // The SASL login of the next Connect and the outcome of the last one.
    CLoginSettings& LoginSettings() { return m_login; }
    const CLoginSettings& LoginSettings() const { return m_login; }

    // Whether a greeting without a login is EHLO rather than HELO, and whether transfers use what
    // the server offers in its reply to EHLO (false by default; read at each Connect and
    // SendMessage). With it on, a transfer uses: SIZE (RFC 1870), MAIL carrying "SIZE=<octets>"
    // (what the server keeps: the text and the line end before the end-of-data line) and a
    // message larger than the server's limit refused before MAIL; 8BITMIME (RFC 6152),
    // "BODY=8BITMIME" when the data holds a byte above 127; SMTPUTF8 (RFC 6531), the parameter
    // "SMTPUTF8" when an envelope address holds such a byte, and such an address refused before
    // MAIL when the server does not offer it or when it is not UTF-8; PIPELINING (RFC 2920), MAIL,
    // every RCPT and DATA sent in one write (past 100 commands, in groups of 100 whose replies
    // are read before the next is written) and their replies read in order.
    bool GetUseEHLO() const { return m_useEHLO; }
    void SetUseEHLO(bool use) { m_useEHLO = use; }
    // What the last reply to EHLO of the connection offered (after STARTTLS, the reply to the
    // EHLO inside TLS); empty after HELO, reset by every Connect.
    const CSMTPExtensions& GetExtensions() const { return m_extensions; }
    // The last reply read, all of its lines (GetLastResponse starts at the line that matched),
    // without its final line end; the partial text after a reply that did not complete.
    const std::string& GetWholeResponse() const { return m_wholeResponse; }
    // Whether the last SendMessage failed before it sent anything (an envelope, a size or an
    // address the server cannot take): its failure says why, and the server's last reply has
    // nothing to do with it.
    bool RefusedBeforeSending() const { return m_refusedBeforeSending; }
    // RSET (RFC 5321 §4.1.1.5): ends a failed transaction so that the connection can carry the
    // next one; true after 250. A failure reports "CSMTPConnection::ResetTransaction, An
    // unexpected RSET response was received" (or the send failure).
    bool ResetTransaction();
    // Connected, and able to carry a command.
    bool IsUsable() const { return m_connected != 0 && !m_unusable; }

    // The time-out of Settings; a new one applies at once, to the open connection too.
    LONG GetTimeout() const { return m_settings.timeoutMs; }
    void SetTimeout(LONG timeoutMs);
    const std::string& GetHeloName() const { return m_heloName; }
    void SetHeloName(const std::string& name) { m_heloName = name; }
    LONG GetLastCode() const { return m_lastCode; }
    bool IsConnected() const { return m_connected != 0; }

    static constexpr int SHORT_BUFFER = 256;
    static constexpr int GROWTH_STEP = 4096;
    // Longest wait between two looks at the clock while a reply is awaited.
    static constexpr DWORD POLL_STEP_MS = CReplyReader::POLL_STEP_MS;
    // The longest reply the reader takes in; a longer one fails the read with 10040.
    static constexpr std::size_t MAX_REPLY_BYTES = 1 << 20;

protected:
    // Sends a command made of prefix, argument and "\r\n" (CCommandLine). An argument holding CR
    // or LF is not sent (it would smuggle in a command of its own): false with last error 10022.
    // The line's bytes are cleared once it is sent, so a secret answer leaves no copy behind.
    // The argument from secretFrom on is a secret: the trace shows "<hidden>" in its place.
    bool SendCommand(const char* prefix, std::string_view argument,
                     std::size_t secretFrom = std::string_view::npos);
    // SendCommand with all of the argument secret (an answer of a login).
    bool SendSecret(std::string_view argument) { return SendCommand("", argument, 0); }
    // False, for an argument refused before it was built (a credential holding a zero byte).
    bool RefuseArgument() {
        m_cause = SDialogueOutcome::Failure(SDialogueOutcome::Kind::BadArgument, "");
        return false;
    }
    // The mechanism of a SASL login (CSaslChoice::Create); tests put one with a fixed nonce.
    virtual std::unique_ptr<CSaslMechanism> CreateMechanism(const std::string& name,
                                                            const SSaslCredentials& credentials);
    // Sends bytes as they are; a failure marks the connection unusable.
    bool SendText(std::string_view text, bool more = false);
    // As SendText, the hidden stretches shown to the trace as "<hidden>".
    bool SendHidden(std::string_view text, std::span<const CLineTransport::SHidden> hidden,
                    bool more = false);
    // Keeps text as the failure of the step, with how the last send or read went wrong (a
    // refused reply when neither did).
    void Report(std::string text);
    void Report(SDialogueOutcome::Kind kind, std::string text);
    void ReportSocketFailure(const char* text);
    // The reader of the replies: the transport's, or the test source's.
    CReplyReader& Reader() { return m_sourceReader ? *m_sourceReader : m_transport.Reader(); }

    STransportSettings m_settings = InitialSettings();
    CLineTransport m_transport;
    std::optional<CReplyReader> m_sourceReader;
    int m_connected = 0;
    // The connection can carry no further command, QUIT included: a send failed, or the data
    // phase was left unfinished (a command would travel as message text).
    bool m_unusable = false;
    std::string m_lastResponse;
    std::string m_wholeResponse;
    bool m_useEHLO = false;
    CSMTPExtensions m_extensions;
    bool m_refusedBeforeSending = false;
    std::string m_lastReadFailure;
    bool m_quitAfterFailure = false;
    std::string m_heloName = "auto";
    LONG m_lastCode = 0;
    std::string m_tlsInfo;
    // How the last send or read went wrong, for the failure reported after it.
    SDialogueOutcome m_cause;
    SDialogueOutcome m_failure;
    // The server and port of the connection, for the texts of TLS failures.
    std::string m_server;
    int m_port = 0;
    CLoginSettings m_login;
    SSMTPEnvelopeSettings m_envelope;

private:
    static STransportSettings InitialSettings() {
        STransportSettings settings;
        settings.timeoutMs = 60000;
        return settings;
    }
    bool FailReply(CReplyReader::Status status, const CReplyBuffer& reply);
    void ReportConnectFailure(const std::string& failure, const char* localAddress);
    bool Greet(int loginMethod, std::string_view user, std::string_view password);
    bool GreetOverStartTLS(int loginMethod, std::string_view user, std::string_view password);
    bool FailGreeting();
    // QuitAfterFailure for a failed Connect, the failed step's reply kept as the last response.
    void AbandonConnect();
    bool SendEHLO(std::string_view domain);
    bool StartTLS(std::string& failure);
    bool Secure(const char* method, std::string& failure);
    void ResolveHeloName();
    // The SASL login, after EHLO (SMTPConnectionLoginSasl.cpp).
    bool LoginWithMechanism(std::string_view user, std::string_view password);
    std::string PickMechanism(const SSaslCredentials& credentials, std::string& failure);
    bool Authenticate(const std::string& name, const SSaslCredentials& credentials,
                      std::string& failure);
    bool RunExchange(const std::string& name, CSaslMechanism& mechanism, CSaslExchange& exchange,
                     std::string& failure);
    bool JudgeOutcome(const std::string& name, const CSaslMechanism& mechanism,
                      std::string& failure);

    std::string Challenge() const;

    // The envelope and DATA (SMTPConnectionEnvelope.cpp): true once DATA was answered with 354.
    // text is the data to send as it is (signed mail), or null to compose it in the data phase;
    // when the envelope had to compose the message, it may point to that composition afterwards.
    bool SendEnvelope(CMailMessage& message, const SSMTPEnvelope& envelope,
                      const std::string*& text, std::string& composed);
    bool MailParameters(CMailMessage& message, const SSMTPEnvelope& envelope,
                        const std::string*& text, std::string& composed, std::string& parameters);
    struct SDataMeasure {
        std::uint64_t bytes = 0;
        bool eightBit = false;
    };
    bool MeasureData(CMailMessage& message, const std::string*& text, std::string& composed,
                     bool eightBitMime, SDataMeasure& measured);
    bool CheckInternationalAddresses(const SSMTPEnvelope& envelope, bool utf8);
    bool CheckAddresses(const SSMTPEnvelope& envelope);
    bool SendRecipient(const std::string& address);
    bool RefuseBeforeSending(int error, const std::string& text);
    bool SendMail(const std::string& sender, const std::string& parameters);
    bool SendDataCommand();
    struct SPipelineState;
    bool SendPipelined(const SSMTPEnvelope& envelope, const std::string& parameters);
    bool ReadPipelinedReplies(SPipelineState& state, int from, int to);
    bool ConcludePipeline(SPipelineState& state, int data);
    bool AbandonData(int accepted);

    // The data phase: the text when given (signed, or composed for the envelope), else the
    // message through ComposeInto, into a CSMTPDataSink; the end-of-data line, and its reply.
    bool SendData(CMailMessage& message, const std::string* text);
};

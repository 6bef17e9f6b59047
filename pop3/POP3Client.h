// The POP3 client (RFC 1939): one connection to a mailbox, its login with USER and PASS, and
// the commands STAT, LIST, UIDL, RETR, TOP, DELE, RSET and QUIT, with the size and id listings
// loaded once per connection on first use. It runs over the shared line transport, from one
// settings value (Settings): the connection may be secured with TLS, after STLS (RFC 2595) or
// from the first byte, and every send is bounded by the time-out. A trace set on the transport
// sees every line, the password and the SASL answers as "<hidden>".
//
// Every operation returns true on success, and Outcome says how it ended. A reply that fails
// leaves its text in the last response (GetLastResponse) and a code in the thread's last error:
// 10043 (WSAEPROTONOSUPPORT) for a complete reply that is not "+OK", 10060 for a time-out,
// 10040 for a reply longer than its bound, the socket's own error otherwise (none on a clean
// close). A successful reply leaves the last response as it was. Messages are numbered from 1,
// as on the server.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/DialogueOutcome.h"
#include "dialogue/LineTransport.h"
#include "dialogue/ReplyBuffer.h"
#include "dialogue/ReplyFramer.h"
#include "dialogue/ReplyReader.h"
#include "dialogue/TickSource.h"
#include "dialogue/TransportSettings.h"
#include "platform/Types.h"
#include "pop3/POP3Listing.h"
#include "pop3/POP3MultiLineFramer.h"
#include "pop3/POP3UidListing.h"
#include "sasl/LoginSettings.h"

class CSaslExchange;
class CSaslMechanism;
struct SSaslCredentials;

class CPOP3Client {
public:
    CPOP3Client() = default;
    // Quits first when still connected (QUIT sent, its reply awaited up to the time-out).
    virtual ~CPOP3Client();
    CPOP3Client(const CPOP3Client&) = delete;
    CPOP3Client& operator=(const CPOP3Client&) = delete;

    // Readers (all true for a complete positive reply). Replies wait in steps of at most
    // CReplyReader::POLL_STEP_MS that end as soon as data arrives, and fail once the server has
    // been silent for longer than the time-out (as unsigned: -1 waits for ever). A status line
    // must also be whole within CReplyReader::WHOLE_REPLY_IDLE_PERIODS time-outs; a listing or
    // message must bring CReplyReader::LOW_SPEED_BYTES in every time-out period.

    // The reply to STAT: count and size from the line (CPOP3ReplyParser::ParseStat), the count
    // also into m_messageCount. False without touching the last response when the line is not
    // "+OK" in exactly these capitals or has no blank after the count (the count is set when it
    // was read).
    virtual bool ReadStatResponse(LONG& count, LONG& size);
    // One single-line reply; its text is not kept on success.
    virtual bool ReadStatusLine();
    // The reply to LIST: refills the size listing, parsed line by line as it arrives. expected
    // (a STAT count) bounds it: at most that many entries (lines that begin with a message
    // number; else 10040 and "the listing holds more lines than the <n> messages STAT
    // counted"), and at most ListingBound bytes.
    virtual bool ReadListResponse(LONG expected);
    // The reply to UIDL: refills the id listing; expected as for ReadListResponse.
    virtual bool ReadUidlResponse(LONG expected);
    // The reply to RETR or TOP: text becomes the reply's data, one period removed from every
    // line that begins with one, without the line end of its last line (CPOP3MultiLineFramer).
    // A "-ERR" line ends the reply at once. sizeHint, the listed size (NO_SIZE: none known),
    // bounds the reply (MessageBound) and sizes the first buffer, within a modest bound. The
    // data are held once, as they arrive. text is left as it was on failure.
    virtual bool ReadMultiLineResponse(std::string& text, DWORD sizeHint);
    // The core reader: one reply into reply, ended where framer says, under limits; then judged:
    // a reply whose status line is not "+OK" (any case) fails with 10043 and leaves that line,
    // without its CR LF, in the last response. On any other failure the last response is the
    // text received so far (for a multi-line reply: its status line and at most
    // MAX_SHOWN_DATA bytes of its data), and GetLastFailure says why.
    virtual bool ReceiveUntil(CReplyBuffer& reply, CReplyFramer& framer,
                              const CReplyReader::Limits& limits);

    // Commands.

    // Opens the connection and logs in: greeting, USER, PASS. Starts with an empty last
    // response, and quits an open connection first. A send that fails (a server that takes
    // nothing for the time-out gives 10060) closes the connection without QUIT: part of a line
    // may have gone, and a QUIT would only wait out the time-out again. A user name or password
    // holding CR or LF is not sent (it would end its line early and smuggle in a command): that
    // step fails with 10022. A failure after the TCP connection stood runs Quit before false is
    // returned. Over TLS (Settings().security) the login runs inside the secure connection: from
    // the first byte (SECURITY_IMPLICIT), or after the greeting, CAPA, STLS and the handshake
    // (SECURITY_STARTTLS). A server that does not list STLS or refuses it, and a handshake or
    // a verification that fails, fail the connection before USER is sent, with the last
    // response saying which and naming the server: "The POP3 server %s does not offer STLS",
    // "The POP3 server %s refused STLS: <reply>", "TLS handshake with the POP3 server %s on
    // port %d failed: <reason>" (after a failed handshake no QUIT is sent).
    // The host, the user name and the password arrive whole: a host holding a zero byte fails
    // as one that does not resolve (10022), and a user name or password holding one fails its
    // step, where a C string would have cut it and connected or logged in with the rest. The
    // connection must stand within the time-out (at least 250 ms; -1: no limit), as the SMTP
    // client's must.
    // With a SASL mechanism set (LoginSettings), AUTH (RFC 5034) logs in instead of USER and
    // PASS: after the greeting (and STLS) CAPA is asked again, its SASL capability must list the
    // mechanism (or AUTO chooses among those listed), and the initial response goes on the AUTH
    // line while the line stays within 255 octets. A failed login quits and leaves a last
    // response naming the mechanism and the server's reply ("AUTH %s was refused: <reply>",
    // "The POP3 server %s does not offer AUTH %s; it offers: ...", ...); LoginSettings holds
    // the server's last reply of the exchange and, after a success, the mechanism.
    bool Connect(std::string_view host, std::string_view user, std::string_view password, int port);
    // Sends QUIT while connected and reads its reply; clears the connection's flags; closes the
    // socket in every case. True only when QUIT was answered positively.
    bool Quit();
    // STAT, on every call.
    bool Stat(LONG& count, LONG& size);
    // LIST, after a STAT of its own unless one was done for a listing on this connection.
    bool List();
    // UIDL, as List.
    bool Uidl();
    // RSET; the listings stay as they are.
    bool Reset();
    // DELE number, after loading the size listing if needed. A number the listing does not
    // hold fails without sending anything. The listings are not changed: numbers keep their
    // meaning for the rest of the connection (RFC 1939 §5).
    bool Delete(LONG number);
    // The listed size of a message, loading the size listing if needed; false for a number it
    // does not hold.
    bool GetMessageSize(LONG number, DWORD& size);
    // The listed id of a message, loading the id listing if needed; false for a number it does
    // not hold.
    bool GetMessageUID(LONG number, std::string& uid);
    // RETR number into text (ReadMultiLineResponse), after the size lookup; a number the
    // listing does not hold fails without sending anything.
    bool Retrieve(LONG number, std::string& text);
    // TOP number 0 (the header block and the blank line after it) into text, as Retrieve.
    bool RetrieveTop(LONG number, std::string& text);
    std::string GetLastResponse() const { return m_lastResponse; }
    // How the last operation ended. Its text says why a reply failed when it did not simply
    // come back negative: the reader's words (CReplyReader::DescribeFailure), the listing's, or
    // "sending failed, GetLastError returns: <n>" for a send; empty for Ok, after a negative
    // reply (Refused), for a line refused before sending (BadArgument) and for a failed connect
    // or handshake. Kept, like the last response, across the QUIT that follows a failed login,
    // whatever that exchange gives.
    const SDialogueOutcome& Outcome() const { return m_outcome; }
    const std::string& GetLastFailure() const { return m_outcome.text; }

    // The settings of the next Connect: security, certificate checks, time-out.
    STransportSettings& Settings() { return m_settings; }
    const STransportSettings& Settings() const { return m_settings; }
    LONG GetTimeout() const { return m_settings.timeoutMs; }
    // The time-out of every later wait, on an open connection too (its sends included).
    void SetTimeout(LONG timeoutMs);
    bool IsConnected() const { return m_connected != 0; }
    // The connection; SetTrace on it observes the dialogue.
    CLineTransport& Transport() { return m_transport; }
    // Protocol version, cipher and server certificate subject of the connection once it is
    // secure; "" before, over clear text, and from the start of every Connect.
    const std::string& TlsInfo() const { return m_transport.TlsInfo(); }

    // The SASL login of the next Connect and the outcome of the last one.
    CLoginSettings& LoginSettings() { return m_login; }
    const CLoginSettings& LoginSettings() const { return m_login; }

    static constexpr int STATUS_BUFFER = 1000;
    static constexpr int STAT_BUFFER = 100;
    static constexpr int LISTING_GROWTH = 4096;
    static constexpr int MESSAGE_GROWTH = 32000;
    // The longest replies taken in; a longer one fails with 10040. RFC 1939 §3 allows 512
    // characters for a status line.
    static constexpr std::size_t MAX_STATUS_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_LISTING_BYTES = std::size_t{256} << 20;
    static constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t{1} << 30;
    // A message's reply may bring twice its listed size and this much more (stuffed periods,
    // line ends a server counts as one byte, a size that lies a little); beyond that it fails
    // with 10040 instead of running on up to MAX_MESSAGE_BYTES, which binds only a message
    // whose size is not known.
    static constexpr std::size_t MESSAGE_SLACK_BYTES = std::size_t{4} << 20;
    static constexpr DWORD NO_SIZE = 0xFFFFFFFFu;
    // A listing may bring this much per message STAT counted, and LISTING_SLACK_BYTES more,
    // within MAX_LISTING_BYTES: a LIST line is two numbers (RFC 1939 §5), a UIDL line a number
    // and an id of at most 70 characters (§7), kept here up to MAX_UID_LENGTH.
    static constexpr std::size_t LIST_LINE_BYTES = 256;
    static constexpr std::size_t UIDL_LINE_BYTES = 1024 + 64;
    static constexpr std::size_t LISTING_SLACK_BYTES = 64 * 1024;
    // What the last response keeps of the data of a multi-line reply that failed inside them.
    static constexpr std::size_t MAX_SHOWN_DATA = 256;
    // The receive buffer of a multi-line reply, whose data the framer takes as they come.
    static constexpr int MULTI_LINE_BUFFER = 64 * 1024;
    static std::size_t MessageBound(DWORD listedSize);
    static std::size_t ListingBound(LONG expected, std::size_t lineBytes);
    // The most a server's announcement (a STAT count, a LIST size) may make a first buffer;
    // beyond it, buffers grow with what actually arrives.
    static constexpr std::size_t MAX_ANNOUNCED_BYTES = std::size_t{8} << 20;

protected:
    // For reader tests: the readers take their bytes from source, on ticks, instead of the
    // socket. Both must outlive the client.
    CPOP3Client(CByteSource& source, CTickSource& ticks)
        : m_sourceReader(std::make_unique<CReplyReader>(source, ticks)),
          m_reader(*m_sourceReader) {}

    // Sends prefix + argument + CR LF in one whole write, within the time-out; false with 10022
    // and nothing sent when the line would hold CR or LF beyond its end, with 10038 and nothing
    // sent (or traced) without a connection (NotConnected). The argument from
    // secretFrom on (0: all of it) is shown to the trace as "<hidden>".
    static constexpr std::size_t NO_SECRET = std::string_view::npos;
    bool SendCommand(std::string_view prefix, std::string_view argument,
                     std::size_t secretFrom = NO_SECRET);
    // The mechanism of a SASL login (CSaslChoice::Create); tests put one with a fixed nonce.
    virtual std::unique_ptr<CSaslMechanism> CreateMechanism(const std::string& name,
                                                            const SSaslCredentials& credentials);

    // What the reader tests look at.
    LONG m_messageCount = 0;
    CPOP3Listing<DWORD> m_sizes;
    CPOP3UidListing m_uids;
    std::string m_lastResponse;

private:
    int m_listLoaded = 0;
    int m_statDone = 0;
    int m_uidlLoaded = 0;
    int m_connected = 0;
    STransportSettings m_settings;
    CLineTransport m_transport;
    // The reader tests' source, when they give one; else the reader is the transport's.
    std::unique_ptr<CReplyReader> m_sourceReader;
    CReplyReader& m_reader = m_transport.Reader();
    SDialogueOutcome m_outcome;
    // The status line of the last multi-line reply read.
    std::string m_multiLineStatus;
    CLoginSettings m_login;

    // An operation starts with an outcome of Ok; the failures below set it.
    void Begin() { m_outcome = SDialogueOutcome::Success(); }
    // A negative reply: its line is the last response.
    bool FailRefused(std::string_view line);
    // A send that failed: the connection is closed without QUIT.
    bool FailSend();
    // The line of SendCommand, sent without closing the connection when it fails.
    bool SendLine(std::string_view prefix, std::string_view argument, std::size_t secretFrom);
    static SDialogueOutcome::Kind KindOf(CReplyReader::Status status);
    // A failure of the socket (error): TimedOut for 10060, else SocketError; error stays the
    // last error.
    void SocketFailure(int error, std::string text);
    // Closes the connection and forgets its listings.
    void Drop();
    // A message number the listing does not hold.
    bool NoSuchMessage();
    // A reply that did not complete: the outcome says why (the last response is the caller's).
    void ReadFailure(CReplyReader::Status status, std::size_t maxBytes);
    bool FailReply(CReplyReader::Status status, const CReplyBuffer& reply, std::size_t maxBytes);
    // A listing's reply, each complete line of its data handed to take as it comes.
    bool ReadListing(LONG expected, std::size_t lineBytes,
                     const std::function<std::size_t(std::string_view lines)>& take);
    bool ReadMultiLine(std::size_t capacity, std::size_t maxBytes, std::string& data,
                       CPOP3MultiLineFramer::LineSink sink = {});
    // Quit after a failed step: the QUIT reply gets one time-out in all, and the last response
    // and failure of the failed step stay.
    void QuitAfterFailure();
    bool EndSession(const CReplyReader::Limits& limits);
    bool ReadStatusLineWithin(const CReplyReader::Limits& limits);
    CReplyReader::Limits StatusLimits() const;
    bool Login(std::string_view user, std::string_view password);
    // The SASL login (POP3ClientLogin.cpp).
    bool LoginWithMechanism(const std::string& server, int port, std::string_view user,
                            std::string_view password);
    std::string PickMechanism(const std::string& server, const std::vector<std::string>& offered,
                              const SSaslCredentials& credentials, std::string& failure);
    bool Authenticate(const std::string& name, const SSaslCredentials& credentials,
                      std::string& failure);
    bool RunExchange(const std::string& name, CSaslMechanism& mechanism, CSaslExchange& exchange,
                     std::string& failure);
    bool ReadAuthReply(std::string& line);
    bool FailSendingAuth(const std::string& name, std::string& failure);
    bool Open(const std::string& server, int port);
    bool StartTLS(const std::string& server, int port);
    bool FailHandshake(const std::string& server, int port, const std::string& reason);
    bool FailSecuring(std::string failure, bool sendQuit);
    bool LoadListing(const char* command, int& loaded, bool (CPOP3Client::*read)(LONG));
    bool SendNumbered(const char* prefix, LONG number, const char* suffix);
    bool RetrieveWith(const char* prefix, const char* suffix, LONG number, std::string& text);
};

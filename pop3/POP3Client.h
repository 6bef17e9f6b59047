// The POP3 client (RFC 1939): one connection to a mailbox, its login with USER and PASS, and
// the commands STAT, LIST, UIDL, RETR, TOP, DELE, RSET and QUIT, with the size and id listings
// loaded once per connection on first use.
//
// Every operation returns true on success. A reply that fails leaves its text in the last
// response (GetLastResponse) and a code in the thread's last error: 10043 (WSAEPROTONOSUPPORT)
// for a complete reply that is not "+OK", 10060 for a time-out, 10040 for a reply longer than
// its bound, the socket's own error otherwise (none on a clean close). A successful reply leaves
// the last response as it was. Messages are numbered from 1, as on the server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue/ReplyBuffer.h"
#include "dialogue/ReplyFramer.h"
#include "dialogue/ReplyReader.h"
#include "dialogue/TickSource.h"
#include "platform/Types.h"
#include "pop3/POP3Listing.h"
#include "pop3/POP3Socket.h"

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
    // The reply to LIST: refills the size listing. expected (a STAT count) only sizes the first
    // buffer, within a modest bound.
    virtual bool ReadListResponse(LONG expected);
    // The reply to UIDL: refills the id listing; expected as for ReadListResponse.
    virtual bool ReadUidlResponse(LONG expected);
    // The reply to RETR or TOP: text becomes the reply's data, one period removed from every
    // line that begins with one, without the line end of its last line (CPOP3MultiLineFramer).
    // A "-ERR" line ends the reply at once. sizeHint (the listed size)
    // only sizes the first buffer, within a modest bound. text is left as it was on failure.
    virtual bool ReadMultiLineResponse(std::string& text, DWORD sizeHint);
    // The core reader: one reply into reply, ended where framer says, under limits; then judged:
    // a reply whose status line is not "+OK" (any case) fails with 10043 and leaves that line,
    // without its CR LF, in the last response. On any other failure the last response is the
    // text received so far.
    virtual bool ReceiveUntil(CReplyBuffer& reply, CReplyFramer& framer,
                              const CReplyReader::Limits& limits);

    // Commands.

    // Opens the connection and logs in: greeting, USER, PASS. Starts with an empty last
    // response, and quits an open connection first. A user name or password holding CR or LF
    // is not sent (it would end its line early and smuggle in a command): that step fails with
    // 10022. A failure after the TCP connection stood runs Quit before false is returned.
    bool Connect(const char* host, const char* user, const char* password, int port);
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

    LONG GetTimeout() const { return m_timeout; }
    void SetTimeout(LONG timeoutMs) { m_timeout = timeoutMs; }
    bool IsConnected() const { return m_connected != 0; }

    static constexpr int STATUS_BUFFER = 1000;
    static constexpr int STAT_BUFFER = 100;
    static constexpr int LISTING_GROWTH = 4096;
    static constexpr int MESSAGE_GROWTH = 32000;
    // The longest replies taken in; a longer one fails with 10040. RFC 1939 §3 allows 512
    // characters for a status line.
    static constexpr std::size_t MAX_STATUS_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_LISTING_BYTES = std::size_t{256} << 20;
    static constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t{1} << 30;
    // The most a server's announcement (a STAT count, a LIST size) may make a first buffer;
    // beyond it, buffers grow with what actually arrives.
    static constexpr std::size_t MAX_ANNOUNCED_BYTES = std::size_t{8} << 20;

protected:
    // For reader tests: the readers take their bytes from source, on ticks, instead of the
    // socket. Both must outlive the client.
    CPOP3Client(CByteSource& source, CTickSource& ticks) : m_reader(source, ticks) {}

    // Sends prefix + argument + CR LF in one whole write; false with 10022 and nothing sent
    // when the line would hold CR or LF beyond its end.
    bool SendCommand(std::string_view prefix, std::string_view argument);

    CPOP3Socket m_socket;
    CReplyReader m_reader{m_socket};
    LONG m_messageCount = 0;
    int m_listLoaded = 0;
    int m_statDone = 0;
    int m_uidlLoaded = 0;
    CPOP3Listing<DWORD> m_sizes;
    CPOP3Listing<std::string> m_uids;
    int m_connected = 0;
    std::string m_lastResponse;
    LONG m_timeout = 2000;

private:
    bool FailReply(CReplyReader::Status status, const CReplyBuffer& reply);
    bool ReadListing(LONG expected, std::string& body);
    bool ReadMultiLine(std::size_t capacity, int growthStep, std::size_t maxBytes,
                       std::string& data);
    bool Login(const char* user, const char* password);
    bool LoadListing(const char* command, int& loaded, bool (CPOP3Client::*read)(LONG));
    bool SendNumbered(const char* prefix, LONG number, const char* suffix);
    bool RetrieveWith(const char* prefix, const char* suffix, LONG number, std::string& text);
};

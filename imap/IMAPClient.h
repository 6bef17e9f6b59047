// The IMAP client (RFC 3501, and the parts of RFC 9051 that a 3501 server also understands):
// one connection to a mail store over the shared line transport. It logs in (LOGIN, or
// AUTHENTICATE PLAIN when the server disables LOGIN), lists, creates and selects mailboxes, and
// works on messages by UID: search, fetch, flags, copy, move, delete, expunge, append; it waits
// for changes with IDLE (RFC 2177) or NOOP polling, and logs out.
//
// Names of mailboxes and search texts are UTF-8 here; the client writes mailbox names in
// modified UTF-7 and sends non-ASCII search texts as literals under CHARSET UTF-8.
//
// Every operation returns true on success. The last response (LastResponse) is the last tagged
// reply, without its CR LF ("A0004 NO [TRYCREATE] Mailbox doesn't exist"), or, when a command
// failed without one, the failure in words, and Outcome says how the last operation ended.
// Untagged data that arrives with any command is taken in: EXISTS and EXPUNGE keep the message
// count and the sequence-to-UID map right, BYE ends the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/DialogueOutcome.h"
#include "dialogue/LineTransport.h"
#include "dialogue/TransportSettings.h"
#include "imap/IMAPCommand.h"
#include "imap/IMAPResponseParser.h"
#include "sasl/LoginSettings.h"
#include "sasl/SaslExchange.h"

class CIMAPClient {
public:
    // How the last operation ended (the one outcome type of every line-protocol client).
    using Outcome = SDialogueOutcome::Kind;

    struct SMailbox {
        std::string name;  // UTF-8 (the wire name when it is not well-formed modified UTF-7)
        std::string wire;  // as the server sent it
        std::string delimiter;
        std::vector<std::string> attributes;  // "\HasNoChildren", ...
    };

    struct SFetched {
        std::uint32_t uid = 0;
        bool hasFlags = false;
        std::string flags;  // "\Seen \Flagged", the server's order
        bool hasSize = false;
        std::uint32_t size = 0;
        bool hasBody = false;
        std::string body;  // BODY[] or BODY[HEADER], byte for byte
    };

    // A response larger than this fails (10040): no message a script handles is bigger.
    static constexpr std::size_t MAX_RESPONSE_BYTES = std::size_t{1} << 30;
    // NOOP polling, for a server without IDLE: one NOOP this often.
    static constexpr DWORD POLL_INTERVAL_MS = 1000;
    // The longest one IDLE lasts before it is ended and issued again (RFC 2177 §3: 29 minutes).
    static constexpr DWORD IDLE_RENEWAL_MS = 29 * 60 * 1000;

    CIMAPClient() = default;
    // Logs out first when still connected.
    virtual ~CIMAPClient();
    CIMAPClient(const CIMAPClient&) = delete;
    CIMAPClient& operator=(const CIMAPClient&) = delete;

    // The settings of the next Connect (the time-out applies at once).
    STransportSettings& Settings() { return m_settings; }
    const STransportSettings& Settings() const { return m_settings; }
    CLineTransport& Transport() { return m_transport; }
    CLoginSettings& LoginSettings() { return m_login; }
    const CLoginSettings& LoginSettings() const { return m_login; }

    // Opens the connection (closing an open one first) and logs in: greeting, CAPABILITY when
    // the greeting did not list them, STARTTLS (RFC 3501 §6.2.1) with SECURITY_STARTTLS, LOGIN
    // or AUTHENTICATE PLAIN. A PREAUTH greeting needs no login. Failures of the secure step name
    // the server: "The IMAP server %s does not offer STARTTLS", "The IMAP server %s refused
    // STARTTLS: <reply>", "TLS handshake with the IMAP server %s on port %d failed: <reason>";
    // a server that offers no login this client speaks: "The IMAP server %s offers no login
    // method this client supports".
    //
    // With a SASL mechanism set (LoginSettings), AUTHENTICATE (RFC 3501 §6.2.2) with that
    // mechanism, or the one AUTO chooses, among the AUTH= capabilities, its first message on
    // the command line when SASL-IR is offered (RFC 4959): "The IMAP server %s does not offer
    // AUTH %s; it offers: ...", "AUTHENTICATE %s was refused: <tagged reply>", "AUTHENTICATE %s
    // failed: <reason>"; LoginSettings holds the mechanism used and the server's last reply.
    bool Connect(std::string_view host, int port, std::string_view user, std::string_view password);
    // LOGOUT while connected (its reply awaited up to the time-out), then closes in any case.
    bool Logout();
    bool IsConnected() const { return m_connected; }
    // Whether the last Connect failed before any connection stood (refused, unreachable, timed
    // out, a name that does not resolve): LastResponse then holds the client's words alone.
    bool ConnectFailed() const { return m_connectFailed; }

    const std::string& LastResponse() const { return m_lastResponse; }
    Outcome LastOutcome() const { return m_outcome; }
    // The capabilities the server listed last, in upper case.
    const std::vector<std::string>& Capabilities() const { return m_capabilities; }
    bool HasCapability(std::string_view name) const;

    // LIST "" "*".
    bool List(std::vector<SMailbox>& mailboxes);
    bool Create(std::string_view name);
    // SELECT, or EXAMINE when readOnly; the message count, UIDVALIDITY and the name are kept.
    bool Select(std::string_view name, bool readOnly);
    const std::string& Mailbox() const { return m_mailbox; }
    std::uint32_t Exists() const { return m_exists; }
    std::uint32_t UidValidity() const { return m_uidValidity; }

    // The UID of a message by its sequence number (from 1), from a FETCH 1:* (UID) made once
    // and kept right by EXISTS and EXPUNGE; false for a number beyond the count.
    bool MessageUid(std::uint32_t sequence, std::uint32_t& uid);
    // UID SEARCH with the criteria as written (IMAP search syntax), under CHARSET UTF-8 with
    // literals when they hold 8-bit bytes.
    bool Search(std::string_view criteria, std::vector<std::uint32_t>& uids);
    // UID FETCH uid (items): items among FLAGS, RFC822.SIZE, BODY.PEEK[], BODY.PEEK[HEADER].
    // False (Refused, "no message with UID n") when the server sends nothing for the UID.
    bool Fetch(std::uint32_t uid, std::string_view items, SFetched& fetched);
    // UID STORE uid +FLAGS (flags) when add, else -FLAGS.
    bool Store(std::uint32_t uid, std::string_view flags, bool add);
    bool Copy(std::uint32_t uid, std::string_view mailbox);
    // UID MOVE (RFC 6851) when offered; else UID COPY, \Deleted, and UID EXPUNGE (RFC 4315)
    // when UIDPLUS is offered, EXPUNGE otherwise.
    bool Move(std::uint32_t uid, std::string_view mailbox);
    // UID STORE uid +FLAGS.SILENT (\Deleted).
    bool Delete(std::uint32_t uid);
    bool Expunge();
    // APPEND mailbox (flags) {n} and the message; flags may be empty.
    bool Append(std::string_view mailbox, std::string_view message, std::string_view flags);
    // Waits up to timeoutMs for the selected mailbox to change (IDLE when offered, else a NOOP
    // every POLL_INTERVAL_MS): changed is set when an EXISTS or EXPUNGE came. The IDLE is ended
    // with DONE and its reply read either way, and issued again every IDLE_RENEWAL_MS.
    bool WaitForChange(DWORD timeoutMs, bool& changed);
    // For tests: IDLE issued again this often instead of every IDLE_RENEWAL_MS.
    void SetIdleRenewal(DWORD ms) { m_idleRenewalMs = ms; }

protected:
    // The mechanism of the SASL login (tests give SCRAM a fixed nonce).
    virtual std::unique_ptr<CSaslMechanism> CreateMechanism(const std::string& name,
                                                            const SSaslCredentials& credentials);

private:
    using Handler = std::function<void(const SIMAPResponse&)>;

    std::string NextTag();
    bool Run(CIMAPCommand& command, const Handler& handler = nullptr);
    bool SendCommand(CIMAPCommand& command, const Handler& handler);
    bool ReadResponse(const Handler& handler, SIMAPResponse::Kind& kind, std::string& tagged);
    bool AwaitTagged(const std::string& tag, const Handler& handler);
    bool AwaitContinuation(const std::string& tag, const Handler& handler);
    void TakeUntagged(const SIMAPResponse& response);
    void TakeCode(std::string_view code);
    bool Fail(Outcome outcome, std::string text);
    bool FailRead(int status, std::string_view partial);
    bool NotConnected();

    bool Greet(bool& preauth);
    bool StartTls(const std::string& server, int port);
    bool Login(int port, std::string_view user, std::string_view password);
    // The SASL login (IMAPClientSasl.cpp).
    bool LoginWithMechanism(int port, std::string_view user, std::string_view password);
    bool Authenticate(const std::string& name, const SSaslCredentials& credentials);
    bool RunExchange(const std::string& name, const std::string& tag, CSaslMechanism& mechanism,
                     CSaslExchange& exchange);
    bool AuthenticatePlain(std::string_view user, std::string_view password);
    bool LoadCapabilities();
    bool LoadUids();
    bool Idle(DWORD timeoutMs, bool& changed);
    bool Poll(DWORD timeoutMs, bool& changed);

    STransportSettings m_settings;
    CLineTransport m_transport;
    std::string m_server;
    bool m_connected = false;
    bool m_connectFailed = false;
    unsigned m_tagCounter = 0;
    std::string m_lastResponse;
    // The last continuation request, without its line end.
    std::string m_continuation;
    CLoginSettings m_login;
    Outcome m_outcome = Outcome::Ok;
    std::vector<std::string> m_capabilities;
    std::string m_mailbox;
    std::uint32_t m_exists = 0;
    std::uint32_t m_uidValidity = 0;
    std::vector<std::uint32_t> m_uids;
    bool m_uidsLoaded = false;
    bool m_changed = false;
    bool m_bye = false;
    SIMAPLimits m_limits;
    DWORD m_idleRenewalMs = IDLE_RENEWAL_MS;
};

// A private Dovecot POP3 or IMAP server for one test (tests/support/dovecot_server.py): its own
// configuration, passwd-file and one user's Maildir in a temporary folder, on a port of 127.0.0.1
// (or ::1) that the kernel picks, in clear text or with TLS. The test writes its messages, then
// starts the server; a server that delivers mail (aiosmtpd) may write into the Maildir at any
// time, and Dovecot takes new messages in at the next login.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/ServerProcess.h"
#include "tests/support/TempDirectory.h"

namespace corvelin::test {

class CDovecotServer {
public:
    // The mailbox of user, logged in to with password (plain text, allowed on loopback).
    CDovecotServer(std::string user, std::string password);
    CDovecotServer(const CDovecotServer&) = delete;
    CDovecotServer& operator=(const CDovecotServer&) = delete;

    // The home folder of the user, which holds the Maildir "maildir" (with cur/, new/, tmp/):
    // the folder that tests/support/smtp_server.py delivers into when given it.
    const std::string& Home() const { return m_home; }
    // Stores a message as Dovecot finds it without a first-login move: in cur/, seen, its size
    // and its size with CR LF line ends in its name. Messages are numbered in the order they
    // are added. Before Start only (the mail is handed to the server's user at the start).
    void AddMessage(std::string_view text);

    // How the server listens: on host (127.0.0.1 or ::1), in clear text or with TLS ("stls":
    // STLS offered and required before a login; "implicit": pop3s, TLS from the first byte)
    // with the certificate and key given (PEM files, such as CTestCertificates makes).
    struct SListener {
        std::string host = "127.0.0.1";
        std::string tls;  // "", "stls" or "implicit"
        std::string certificate;
        std::string key;
        // "pop3", or "imap": IMAP on the port instead (STARTTLS for "stls", imaps for
        // "implicit"), with the mailboxes Sent, Trash and Archive made at the first login.
        std::string service = "pop3";
    };
    // Starts the server and waits (bounded) until it greets with "+OK"; false, with the reason
    // in Error, when it does not.
    bool Start() { return Start(SListener()); }
    bool Start(const SListener& listener);
    void Stop() { m_process.Stop(); }

    // Before Start: every login mechanism, PLAIN, LOGIN, CRAM-MD5 and SCRAM-SHA-256 against the
    // password, XOAUTH2 and OAUTHBEARER against token (Dovecot's oauth2 passdb asks a loopback
    // token-introspection endpoint that the script runs; only this token is active).
    void AcceptLogins(std::string token) { m_token = std::move(token); }
    // Before Start: a submission service (RFC 6409) beside POP3 that relays every message to
    // the SMTP server on 127.0.0.1:relayPort (tests/support/smtp_server.py).
    void RelayTo(int relayPort) { m_relayPort = relayPort; }
    // After Start with RelayTo: the port of the submission service.
    int SubmissionPort() const;
    // The server's log, for tests that check what it wrote.
    std::string LogPath() const { return m_directory.PathOf("dovecot.log"); }

    int Port() const { return m_process.Port(); }
    const std::string& Error() const { return m_process.Error(); }

private:
    CTempDirectory m_directory{"dovecot"};
    std::string m_user;
    std::string m_password;
    std::string m_home;
    int m_added = 0;
    std::string m_token;
    int m_relayPort = 0;
    CServerProcess m_process;
};

}  // namespace corvelin::test

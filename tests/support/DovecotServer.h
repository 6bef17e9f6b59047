// A private Dovecot POP3 server for one test (tests/support/dovecot_server.py): its own
// configuration, passwd-file and one user's Maildir in a temporary folder, on 127.0.0.1 on a
// free port. The test writes its messages, then starts the server; a server that delivers mail
// (aiosmtpd) may write into the Maildir at any time, and Dovecot takes new messages in at the
// next login.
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

    // Starts the server and waits (bounded) until it greets with "+OK"; false, with the reason
    // in Error, when it does not.
    bool Start();
    void Stop() { m_process.Stop(); }

    int Port() const { return m_process.Port(); }
    const std::string& Error() const { return m_process.Error(); }

private:
    CTempDirectory m_directory{"dovecot"};
    std::string m_user;
    std::string m_password;
    std::string m_home;
    int m_added = 0;
    CServerProcess m_process;
};

}  // namespace corvelin::test

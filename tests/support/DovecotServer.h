// A private Dovecot POP3 server for one test: its own configuration, passwd-file, run and state
// folders and one user's Maildir in a temporary folder, listening on 127.0.0.1 on a free port.
//
// Dovecot (Debian's dovecot-pop3d) runs in the foreground under `timeout`, so that it ends
// by itself even if the test dies. Mail is owned by the unprivileged user nobody (Dovecot gives
// mail access to no uid 0), so the test writes its messages first and Start hands the tree over.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "tests/support/TempDirectory.h"

namespace corvelin::test {

class CDovecotServer {
public:
    // The mailbox of user, logged in to with password (plain text, allowed on loopback).
    CDovecotServer(std::string user, std::string password);
    // Stops a running server.
    ~CDovecotServer();
    CDovecotServer(const CDovecotServer&) = delete;
    CDovecotServer& operator=(const CDovecotServer&) = delete;

    // The user's Maildir, DIR/home/USER/maildir (with cur/, new/ and tmp/); a server that delivers
    // mail may write into new/ before Start or between Stop and the next Start.
    const std::string& Maildir() const { return m_maildir; }
    // Stores a message as Dovecot finds it without a first-login move: in cur/, seen, its size
    // and its size with CR LF line ends in its name. Messages are numbered in the order they
    // are added.
    void AddMessage(std::string_view text);

    // Writes the configuration, hands the mail to the unprivileged user, starts Dovecot and
    // waits (bounded) until it greets with "+OK". False, with the reason in Error, otherwise.
    bool Start();
    // TERM to the process, then a bounded wait (KILL after it).
    void Stop();

    int Port() const { return m_port; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }
    const std::string& Error() const { return m_error; }

    // Whether the dovecot program is installed.
    static bool Installed();

private:
    bool WriteConfiguration(int port);
    bool Launch();
    bool WaitForGreeting();

    CTempDirectory m_directory{"dovecot"};
    std::string m_user;
    std::string m_password;
    std::string m_maildir;
    int m_added = 0;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_error;
};

}  // namespace corvelin::test

// The options every command that talks to a server shares (send, pop3, and further protocols):
// where the server is, how the connection is secured, how to log in, how long to wait, and the
// account of the accounts file that fills in what the command line leaves out.
//
//   --server HOST[:PORT]  --port N  --tls  --starttls  --security MODE  --cafile FILE  --insecure
//   --login MECH  --user NAME  --token-env VAR  --timeout MS  --verbose  -a/--account NAME
//   --config FILE
//
// The port follows the security unless given: the protocol's clear, STARTTLS and implicit-TLS
// ports (SMTP 25, 587, 465; POP3 110, 110, 995; a further protocol brings its own, IMAP 143,
// 143, 993, in its SProtocol).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"
#include "tools/corvelin/Accounts.h"
#include "tools/corvelin/Arguments.h"
#include "tools/corvelin/DispatchObject.h"

namespace corvelin::cli {

struct SProtocol {
    std::string_view command;  // "send", "pop3": the prefix of its keys in the accounts file
    std::string_view name;     // "SMTP", "POP3"
    LONG clearPort = 0;
    LONG startTlsPort = 0;
    LONG tlsPort = 0;
    std::string_view timeoutMember;  // "TimeoutMS", "Timeout"
    LONG defaultTimeout = 0;
    bool loginAlways = false;   // POP3 and IMAP log in on every connection, by default with
                                // their own command (--login user)
    std::string_view ownLogin;  // that command in words: "USER and PASS", "LOGIN"
    bool utf8Texts = false;     // the object takes the user name and password as characters
};

struct SSessionSettings {
    std::string host;
    LONG port = 0;
    LONG security = 0;  // 0 clear, 1 STARTTLS (STLS), 2 TLS from the first byte
    std::string caFile;
    bool insecure = false;
    std::string login;            // lower case; empty for none ("user": the protocol's own)
    bool loginByDefault = false;  // chosen because a user was given, not named
    std::string user;
    std::string tokenVariable;
    LONG timeout = 0;
    bool verbose = false;
    CAccount account;

    std::string Where() const { return host + ":" + std::to_string(port); }
};

// Options are the command's own followed by the shared ones.
std::vector<SOption> WithSessionOptions(std::initializer_list<SOption> own);
// The help lines of the shared options.
extern const std::string_view SESSION_HELP;

// The account's settings under the command line's. serverRequired: a missing server is a usage
// error (else host stays empty). Throws a usage error for anything wrong with them.
SSessionSettings ReadSessionSettings(const CArguments& arguments, const SProtocol& protocol,
                                     bool serverRequired);

// Sets the object's server, port, time-out, security and login from settings, through its
// members by name: ISMTPTransport/IPOP3Transport (IMAP: its own) for the security, IMailLogin's
// Mechanism and AccessToken when the object has them, else the seed's LoginMethod (SMTP:
// cram-md5, login, login-plain). The secret is read here (see Password.h). Says loudly on
// standard error when the certificate goes unchecked.
void ApplySessionSettings(CDispatchObject& object, const SSessionSettings& settings,
                          const SProtocol& protocol, std::string_view command);

}  // namespace corvelin::cli

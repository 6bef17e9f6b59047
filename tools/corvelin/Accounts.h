// The accounts file: named sets of settings for the session commands, so that a command line
// need not repeat the server, port, security, login and sender.
//
//   [NAME]                 one section per account; "default" serves when -a names none
//   server = HOST[:PORT]   port, security (none, starttls or tls), login, user, from, cafile
//   pop3.server = HOST     a key with a command's prefix serves that command only
//   passwordenv = VAR      the password from environment variable VAR
//   passwordcmd = COMMAND  the password from the first line COMMAND prints (run by /bin/sh)
//   tokenenv = VAR         a bearer token from environment variable VAR
//   password = TEXT        accepted only in a file no one else may read
// Lines starting with "#" or ";" are comments. The file is --config FILE, else the file named
// by CORVELIN_CONFIG, else $XDG_CONFIG_HOME/corvelin/accounts (~/.config/corvelin/accounts).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace corvelin::cli {

class CAccount {
public:
    CAccount() = default;
    CAccount(std::string name, std::string prefix, std::map<std::string, std::string> values)
        : m_name(std::move(name)), m_prefix(std::move(prefix)), m_values(std::move(values)) {}

    const std::string& Name() const { return m_name; }
    // The value of key for this command ("pop3.server" before "server"); empty when absent.
    std::string Value(const std::string& key) const;
    bool Has(const std::string& key) const;

private:
    std::string m_name;    // empty: no account
    std::string m_prefix;  // "send", "pop3", ...
    std::map<std::string, std::string> m_values;
};

// The account for command: the one named (name non-empty) or "default" when the file holds it.
// configPath empty: CORVELIN_CONFIG or the default place. Throws a usage error when a file that
// was named cannot be read, the account named is not in it, a line does not parse, or the file
// holds a password or token and others may read it.
CAccount LoadAccount(const std::string& configPath, const std::string& name,
                     const std::string& command);

// Parses the text of an accounts file into its sections (for the tests). Throws a usage error
// naming path and line for a line that is neither a section, a "key = value" pair nor a comment.
std::map<std::string, std::map<std::string, std::string>> ParseAccounts(const std::string& text,
                                                                        const std::string& path);

}  // namespace corvelin::cli

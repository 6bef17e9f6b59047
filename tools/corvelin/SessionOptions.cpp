/*
 * Turns a command's parsed arguments and its accounts-file entry into one SSessionSettings, then
 * writes that onto a mail object through its members by name. ReadSessionSettings does the first
 * half without touching an object, so conflicting or unknown options fail there as usage errors.
 * ApplySessionSettings does the second half and asks the object whether it has Mechanism before
 * choosing how to log in. A login that the object cannot perform is therefore found only in the
 * second half, but still before a password or token is read.
 */
#include "tools/corvelin/SessionOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "tools/corvelin/Failure.h"
#include "tools/corvelin/Password.h"
#include "tools/corvelin/ServerAddress.h"

namespace corvelin::cli {

namespace {

// Appended to each command's own options by WithSessionOptions. The code below asks only for the
// presence of tls, starttls, insecure and verbose; it reads a value from the others.
constexpr SOption SHARED[] = {
    {"server"},
    {"port"},
    {"tls", false, false},
    {"starttls", false, false},
    {"security"},
    {"cafile"},
    {"insecure", false, false},
    {"login"},
    {"user"},
    {"token-env"},
    {"timeout"},
    {"verbose", false, false},
    {"account", true, false, 'a'},
    {"config"},
};

// The mechanisms of IMailLogin, by the names the command line takes.
constexpr std::string_view MECHANISMS[] = {"auto",          "plain",   "login",      "cram-md5",
                                           "scram-sha-256", "xoauth2", "oauthbearer"};

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which bytes above 127 would give where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// none, starttls, tls: 0, 1, 2; -1 for anything else.
LONG SecurityOf(const std::string& word) {
    // An account without a security setting gives an empty word, which counts as none. Security
    // refuses an empty word from the command line before it gets here.
    if (word.empty() || word == "none") {
        return 0;
    }
    if (word == "starttls") {
        return 1;
    }
    return word == "tls" ? 2 : -1;
}

// Settles the security as 0, 1 or 2, with the command line ahead of the account. The conflicts are
// checked first, so the later tests can take the first option present. For example, --starttls
// with "tls" in the account gives 1, and the account's word is not even looked at.
LONG Security(const CArguments& arguments, const CAccount& account) {
    if (arguments.Has("tls") && arguments.Has("starttls")) {
        throw UsageError("give --tls or --starttls, not both");
    }
    if (arguments.Has("security") && (arguments.Has("tls") || arguments.Has("starttls"))) {
        throw UsageError("give --security or --tls/--starttls, not both");
    }
    if (arguments.Has("tls")) {
        return 2;
    }
    if (arguments.Has("starttls")) {
        return 1;
    }
    if (arguments.Has("security")) {
        const std::string word = Lower(arguments.Value("security"));
        // An explicitly empty --security is an error, not none, so that an unset shell variable
        // cannot silently turn encryption off.
        const LONG security = word.empty() ? -1 : SecurityOf(word);
        if (security < 0) {
            throw UsageError("--security takes none, starttls or tls, not \"" + word + "\"");
        }
        return security;
    }
    const std::string word = Lower(account.Value("security"));
    const LONG security = SecurityOf(word);
    if (security < 0) {
        throw UsageError("account " + account.Name() +
                         ": security is none, starttls or tls, not \"" + word + "\"");
    }
    return security;
}

// Expects login already in lower case and the default already filled in. Two names depend on the
// protocol: "user" is accepted only where loginAlways is set, "login-plain" only where it is not.
// An empty login means no login and passes.
void CheckLogin(const SSessionSettings& settings, const SProtocol& protocol) {
    if (settings.login.empty()) {
        return;
    }
    const bool known =
        std::find(std::begin(MECHANISMS), std::end(MECHANISMS), settings.login) !=
            std::end(MECHANISMS) ||
        (protocol.loginAlways ? settings.login == "user" : settings.login == "login-plain");
    if (!known) {
        throw UsageError(
            "--login takes auto, plain, login, cram-md5, scram-sha-256, xoauth2, "
            "oauthbearer or " +
            std::string(protocol.loginAlways ? "user" : "login-plain") + ", not \"" +
            settings.login + "\"");
    }
    if (settings.user.empty()) {
        throw UsageError("--login needs --user");
    }
}

// Needs settings.account and settings.security set beforehand, since the security picks the port
// used when none is given. With SMTP's ports and security 1, a bare "mail.example.org" gets port
// 587. With no server, host stays empty for the caller to judge.
void ReadServer(SSessionSettings& settings, const CArguments& arguments,
                const SProtocol& protocol) {
    const std::string server = arguments.Value("server", settings.account.Value("server"));
    const LONG byChoice = settings.security == 2   ? protocol.tlsPort
                          : settings.security == 1 ? protocol.startTlsPort
                                                   : protocol.clearPort;
    if (!server.empty()) {
        const SServerAddress address = ParseServerAddress(server, byChoice);
        settings.host = address.host;
        settings.port = address.port;
    }
    const std::string port = arguments.Value("port", settings.account.Value("port"));
    if (!port.empty()) {
        // The "x" is a throwaway host that lets ParseServerAddress read the port text by the same
        // rules as in HOST:PORT; only the port of the result is kept.
        settings.port = ParseServerAddress("x:" + port, byChoice).port;
    }
}

}  // namespace

const std::string_view SESSION_HELP =
    "  --server HOST[:PORT]    the server; --port N gives the port alone\n"
    "  --tls                   TLS from the first byte (port 465, POP3 995, IMAP 993)\n"
    "  --starttls              TLS after STARTTLS or STLS, required (port 587 for SMTP)\n"
    "  --security MODE         none, starttls or tls: the same as none, --starttls or --tls\n"
    "  --cafile FILE           trust the certificate authorities of this PEM file\n"
    "  --insecure              do not check the server's certificate (said on standard error)\n"
    "  --login MECH            auto (the default with --user), plain, login, cram-md5,\n"
    "                          scram-sha-256, xoauth2 or oauthbearer\n"
    "  --user NAME             the login name; the password comes from CORVELIN_PASSWORD,\n"
    "                          the account, else a prompt on the terminal\n"
    "  --token-env VAR         log in with the bearer token in environment variable VAR\n"
    "  --timeout MS            how long to wait for each reply\n"
    "  --verbose               the protocol trace on standard error when done (secrets hidden)\n"
    "  -a, --account NAME      settings from this account of the accounts file\n"
    "  --config FILE           the accounts file (else CORVELIN_CONFIG, else\n"
    "                          ~/.config/corvelin/accounts)\n"
    "exit status: 0 done, 1 other failure, 2 usage, 3 connect or resolve failure, 4 TLS failure,\n"
    "5 login refused, 6 recipient or message refused, 7 time-out\n";

// The result owns the list. SSubcommand keeps its options as a span, so a command that passes this
// vector there must keep it alive as long as the span is used.
std::vector<SOption> WithSessionOptions(std::initializer_list<SOption> own) {
    std::vector<SOption> options(own);
    options.insert(options.end(), std::begin(SHARED), std::end(SHARED));
    return options;
}

SSessionSettings ReadSessionSettings(const CArguments& arguments, const SProtocol& protocol,
                                     bool serverRequired) {
    SSessionSettings settings;
    settings.account = LoadAccount(arguments.Value("config"), arguments.Value("account"),
                                   std::string(protocol.command));
    // Refers into settings, so it must not outlive it; the account itself travels on in the
    // result, because ApplySessionSettings needs it for the password.
    const CAccount& account = settings.account;
    // Has to come before ReadServer, which derives the default port from it.
    settings.security = Security(arguments, account);
    ReadServer(settings, arguments, protocol);
    if (settings.host.empty() && serverRequired) {
        throw UsageError("--server is required");
    }
    settings.caFile = arguments.Value("cafile", account.Value("cafile"));
    settings.insecure = arguments.Has("insecure");
    settings.user = arguments.Value("user", account.Value("user"));
    settings.login = Lower(arguments.Value("login", account.Value("login")));
    settings.tokenVariable = arguments.Value("token-env", account.Value("tokenenv"));
    if (!settings.tokenVariable.empty() && settings.user.empty()) {
        throw UsageError("--token-env needs --user");
    }
    if (settings.login.empty() && !settings.user.empty()) {
        // A token cannot go with the protocol's own login command, so it leads to "auto" even
        // where loginAlways is set. With --user alone, POP3 gets "user" and SMTP gets "auto".
        settings.login = protocol.loginAlways && settings.tokenVariable.empty() ? "user" : "auto";
        settings.loginByDefault = true;
    }
    CheckLogin(settings, protocol);
    // The bounds passed are 1 and the largest 32-bit LONG; unlike most settings here, the account
    // is not consulted for it.
    settings.timeout = arguments.Number("timeout", 1, 0x7FFFFFFF, protocol.defaultTimeout);
    settings.verbose = arguments.Has("verbose");
    return settings;
}

namespace {

void ApplySecurity(CDispatchObject& object, const SSessionSettings& settings,
                   std::string_view command) {
    // With nothing asked for, none of the security members is touched, so an object that lacks
    // them can still be used for a clear session.
    if (settings.security == 0 && settings.caFile.empty() && !settings.insecure) {
        return;
    }
    object.Put("Security", settings.security);
    if (!settings.caFile.empty()) {
        object.Put("CAFile", settings.caFile);
    }
    if (settings.insecure) {
        object.Put("VerifyServer", LONG{0});
        std::fprintf(stderr,
                     "corvelin %.*s: WARNING: --insecure: the server's certificate is not "
                     "checked; anyone on the way can read and change this session\n",
                     static_cast<int>(command.size()), command.data());
    }
}

// The seed's three SMTP logins, for a component without IMailLogin.
LONG SeedLoginMethod(const SSessionSettings& settings, bool implicit) {
    if (settings.login == "cram-md5") {
        return CramMD5Method;
    }
    if (settings.login == "login") {
        return AuthLoginMethod;
    }
    if (settings.login == "login-plain") {
        return LoginPlainMethod;
    }
    if (implicit) {
        throw UsageError(
            "give --login cram-md5, login or login-plain: this component has no "
            "automatic choice of login (IMailLogin)");
    }
    throw UsageError("--login " + settings.login +
                     " needs a component with IMailLogin; this one offers cram-md5, login and "
                     "login-plain");
}

// The command line's bytes are UTF-8; an object that takes characters gets them decoded.
void PutText(CDispatchObject& object, const SProtocol& protocol, std::string_view property,
             const std::string& text) {
    if (protocol.utf8Texts) {
        object.PutUtf8(property, text);
    } else {
        object.Put(property, text);
    }
}

}  // namespace

void ApplySessionSettings(CDispatchObject& object, const SSessionSettings& settings,
                          const SProtocol& protocol, std::string_view command) {
    object.Put("ServerAddr", settings.host);
    object.Put("ServerPort", settings.port);
    object.Put(protocol.timeoutMember, settings.timeout);
    ApplySecurity(object, settings, command);
    if (settings.login.empty()) {
        return;
    }
    const bool implicit = settings.loginByDefault;
    // "user" and "login-plain" are not names for Mechanism. They skip the query and are handled by
    // the branches below, even on an object that has the member.
    const bool mechanism = settings.login != "user" && settings.login != "login-plain";
    const bool byName = mechanism && object.Has("Mechanism");
    if (!byName && !settings.tokenVariable.empty()) {
        throw UsageError("--token-env needs a component with IMailLogin (AccessToken)");
    }
    if (byName) {
        object.Put("Mechanism", Upper(settings.login));
    } else if (!protocol.loginAlways) {
        // For protocols without loginAlways. "login-plain" comes here too, even when the object
        // has Mechanism.
        object.Put("LoginMethod", SeedLoginMethod(settings, implicit));
    } else if (settings.login != "user") {
        throw UsageError("--login " + settings.login +
                         " needs a component with IMailLogin; this one logs in with " +
                         std::string(protocol.ownLogin));
    }
    PutText(object, protocol, "Username", settings.user);
    if (!settings.tokenVariable.empty()) {
        // Secrets are read last, after every check above has passed, so nobody is prompted for a
        // password that a usage error would then waste.
        PutText(object, protocol, "AccessToken", ReadToken(settings.tokenVariable));
    } else {
        PutText(object, protocol, "Password",
                ReadAccountPassword(settings.account, "Password for " + settings.user + " at " +
                                                          settings.host + ": "));
    }
}

}  // namespace corvelin::cli

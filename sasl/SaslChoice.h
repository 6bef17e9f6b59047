// Which mechanism a login uses: the names a caller may ask for, the mechanism made for a name,
// and the automatic choice among those a server offers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sasl/SaslMechanism.h"

class CSaslChoice {
public:
    // The mechanisms this client speaks, strongest first within each kind of credential.
    static constexpr const char* NAMES[] = {"OAUTHBEARER", "XOAUTH2", "SCRAM-SHA-256",
                                            "PLAIN",       "LOGIN",   "CRAM-MD5"};
    static constexpr const char* AUTO = "AUTO";

    // The name in its registered (upper-case) form when it is one of NAMES or "AUTO", compared
    // without regard to case; "" stays ""; false for any other name.
    static bool Canonical(std::string_view name, std::string& canonical);
    // A new mechanism of that name (one of NAMES, any case) over the credentials, which must
    // outlive it; null for any other name.
    static std::unique_ptr<CSaslMechanism> Create(std::string_view name,
                                                  const SSaslCredentials& credentials);

    // The mechanism names of a server's announcement: words separated by spaces (the
    // parameters of the EHLO keyword AUTH, RFC 4954 §3; of the CAPA tag SASL, RFC 5034 §5),
    // upper-cased.
    static std::vector<std::string> ParseOffer(std::string_view words);
    static bool Offers(const std::vector<std::string>& offered, std::string_view name);

    // The strongest mechanism that the server offers and the credentials allow: with a token,
    // OAUTHBEARER, then XOAUTH2; with a password, SCRAM-SHA-256, then PLAIN and LOGIN (only
    // when the connection is secure or plain text is allowed, since they show the password),
    // then CRAM-MD5. A token is tried before a password. "" when none fits.
    static std::string Choose(const std::vector<std::string>& offered,
                              const SSaslCredentials& credentials, bool secure,
                              bool allowPlainText);
    // The offer as a text for failure texts: the names separated by spaces, or "nothing".
    static std::string Describe(const std::vector<std::string>& offered);

    // The mechanism to use when asked is set (a name of NAMES or AUTO, upper case, as
    // CLoginSettings keeps it): asked itself when offered, AUTO's choice (Choose). "" when
    // none fits, with the reason completing a sentence that starts with the server's name:
    // "does not offer AUTH <name>; it offers: <offer>" or "offers no login mechanism that AUTO
    // may use with the credentials given; it offers: <offer>".
    static std::string Pick(const std::string& asked, const std::vector<std::string>& offered,
                            const SSaslCredentials& credentials, bool secure, bool allowPlainText,
                            std::string& reason);
};

/*
 * Takes a SASL login from a configured name to the object that runs it: the name is checked, the
 * server's offer is split into words, and a mechanism is picked from the two and built. Names are
 * compared in upper case. Offers raises just the name it is given, so the offered list must
 * already be in upper case, as ParseOffer leaves it.
 */
#include "sasl/SaslChoice.h"

#include "encoding/AsciiCase.h"
#include "sasl/SaslCramMD5.h"
#include "sasl/SaslLogin.h"
#include "sasl/SaslOAuthBearer.h"
#include "sasl/SaslPlain.h"
#include "sasl/SaslScramSHA256.h"
#include "sasl/SaslXOAuth2.h"

bool CSaslChoice::Canonical(std::string_view name, std::string& canonical) {
    const std::string upper = corvelin::AsciiUpperCopy(name);
    // An empty name and AUTO pass although they are no mechanisms; a name that fails leaves
    // canonical untouched.
    if (upper.empty() || upper == AUTO) {
        canonical = upper;
        return true;
    }
    for (const char* known : NAMES) {
        if (upper == known) {
            canonical = upper;
            return true;
        }
    }
    return false;
}

std::unique_ptr<CSaslMechanism> CSaslChoice::Create(std::string_view name,
                                                    const SSaslCredentials& credentials) {
    const std::string upper = corvelin::AsciiUpperCopy(name);
    if (upper == "PLAIN") {
        return std::make_unique<CSaslPlain>(credentials);
    }
    if (upper == "LOGIN") {
        return std::make_unique<CSaslLogin>(credentials);
    }
    if (upper == "CRAM-MD5") {
        return std::make_unique<CSaslCramMD5>(credentials);
    }
    if (upper == "SCRAM-SHA-256") {
        return std::make_unique<CSaslScramSHA256>(credentials);
    }
    if (upper == "XOAUTH2") {
        return std::make_unique<CSaslXOAuth2>(credentials);
    }
    if (upper == "OAUTHBEARER") {
        return std::make_unique<CSaslOAuthBearer>(credentials);
    }
    // An empty name, which Choose and Pick return when nothing fits, also ends here, so the result
    // needs a null check.
    return nullptr;
}

std::vector<std::string> CSaslChoice::ParseOffer(std::string_view words) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < words.size()) {
        const std::size_t end = words.find_first_of(" \t", at);
        // With no blank left, end is npos and substr cuts the count to what remains. In "PLAIN
        // login" the second blank gives an empty word, which is skipped, leaving PLAIN and LOGIN.
        const std::string_view word = words.substr(at, end - at);
        if (!word.empty()) {
            names.push_back(corvelin::AsciiUpperCopy(word));
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return names;
}

bool CSaslChoice::Offers(const std::vector<std::string>& offered, std::string_view name) {
    const std::string upper = corvelin::AsciiUpperCopy(name);
    for (const std::string& one : offered) {
        if (one == upper) {
            return true;
        }
    }
    return false;
}

// Builds an order of preference from the credentials present and returns its first name that is
// offered; the order of the server's list has no effect. With just a password and an offer of
// CRAM-MD5 and PLAIN, the result is PLAIN when secure or allowPlainText is set, otherwise
// CRAM-MD5. Without token and password the order is empty, and so is the result.
std::string CSaslChoice::Choose(const std::vector<std::string>& offered,
                                const SSaslCredentials& credentials, bool secure,
                                bool allowPlainText) {
    std::vector<const char*> order;
    if (!credentials.token.empty()) {
        order = {"OAUTHBEARER", "XOAUTH2"};
    }
    if (!credentials.password.empty()) {
        order.push_back("SCRAM-SHA-256");
        if (secure || allowPlainText) {
            order.insert(order.end(), {"PLAIN", "LOGIN"});
        }
        order.push_back("CRAM-MD5");
    }
    for (const char* name : order) {
        if (Offers(offered, name)) {
            return name;
        }
    }
    return {};
}

std::string CSaslChoice::Describe(const std::vector<std::string>& offered) {
    if (offered.empty()) {
        return "nothing";
    }
    std::string text;
    for (const std::string& name : offered) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// An empty result means failure, and then alone is reason written, worded to follow the server's
// name. The comparison with AUTO is exact, so asked must be in the upper case that Canonical
// gives.
std::string CSaslChoice::Pick(const std::string& asked, const std::vector<std::string>& offered,
                              const SSaslCredentials& credentials, bool secure, bool allowPlainText,
                              std::string& reason) {
    if (asked == AUTO) {
        std::string chosen = Choose(offered, credentials, secure, allowPlainText);
        if (chosen.empty()) {
            reason =
                "offers no login mechanism that AUTO may use with the credentials given; it "
                "offers: " +
                Describe(offered);
        }
        return chosen;
    }
    // A mechanism asked for by name is checked against the offer alone; secure and allowPlainText
    // govern just the automatic choice.
    if (!Offers(offered, asked)) {
        reason = "does not offer AUTH " + asked + "; it offers: " + Describe(offered);
        return {};
    }
    return asked;
}

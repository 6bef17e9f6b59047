// The SASL mechanism clients against whatever a server may send as challenges: the first byte
// picks the mechanism, the lines after it are its challenges, in order. Whatever they hold, a
// mechanism either answers or gives up with a reason; SCRAM and CRAM-MD5 never send the
// password (unless the server's challenge held it), no reason names a credential the server did
// not send, and SCRAM believes a success only after the server's last message.
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "sasl/SaslChoice.h"
#include "sasl/SaslScramSHA256.h"

namespace {

constexpr std::string_view PASSWORD = "pencil";
constexpr std::string_view TOKEN = "tok-fuzz";
constexpr std::size_t MAX_CHALLENGES = 8;

// PBKDF2 is the client's work by design (bounded by CSaslScramSHA256::MAX_ITERATIONS); inputs
// that ask for more than a few thousand rounds would only slow the search down.
bool AsksForManyIterations(std::string_view input) {
    const std::size_t at = input.find(",i=");
    if (at == std::string_view::npos) {
        return false;
    }
    std::size_t digits = 0;
    for (std::size_t i = at + 3; i < input.size() && input[i] >= '0' && input[i] <= '9'; ++i) {
        ++digits;
    }
    return digits > 4;
}

}  // namespace

CORVELIN_FUZZ_TARGET(sasl_challenges) {
    if (input.empty() || AsksForManyIterations(input)) {
        return;
    }
    const std::string name =
        CSaslChoice::NAMES[static_cast<unsigned char>(input[0]) % std::size(CSaslChoice::NAMES)];
    const SSaslCredentials credentials{"user", PASSWORD, TOKEN, "mail.example.test", 587};
    std::unique_ptr<CSaslMechanism> mechanism =
        name == "SCRAM-SHA-256"
            ? std::make_unique<CSaslScramSHA256>(credentials, "rOprNGfwEbeRWgbNEkqO")
            : CSaslChoice::Create(name, credentials);
    FUZZ_CHECK(mechanism != nullptr);
    const bool hidesPassword = name == "SCRAM-SHA-256" || name == "CRAM-MD5";
    std::string_view rest = input.substr(1);
    std::size_t answered = 0;
    for (std::size_t turn = 0; turn < MAX_CHALLENGES; ++turn) {
        const std::size_t end = rest.find('\n');
        const std::string_view challenge = rest.substr(0, end);
        std::string response;
        if (!mechanism->Respond(challenge, response)) {
            FUZZ_CHECK(response.empty());
            FUZZ_CHECK(!mechanism->Failure().empty());
            // A reason may quote the server's own words ("e=" of SCRAM), and only those.
            for (const std::string_view secret : {PASSWORD, TOKEN}) {
                FUZZ_CHECK(mechanism->Failure().find(secret) == std::string::npos ||
                           challenge.find(secret) != std::string_view::npos);
            }
            break;
        }
        ++answered;
        // Unless the server itself put it there (a nonce is echoed).
        FUZZ_CHECK(!hidesPassword || response.find(PASSWORD) == std::string::npos ||
                   challenge.find(PASSWORD) != std::string_view::npos);
        if (end == std::string_view::npos) {
            break;
        }
        rest = rest.substr(end + 1);
    }
    // SCRAM: the first message, the proof, then the check of the server's signature.
    FUZZ_CHECK(name != "SCRAM-SHA-256" || !mechanism->Complete() || answered >= 3);
}

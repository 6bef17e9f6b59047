// SCRAM-SHA-256 (RFC 5802, RFC 7677): the client proves that it knows the password without
// sending it, and the server proves the same in its last message; a server whose signature does
// not match fails the login, whatever its outcome says. Three client messages: the first (user
// name and a fresh nonce), the proof, and an empty answer to the server's signature where the
// protocol needs one. Without channel binding ("n,,"); the user name and the password are used
// as given (SASLprep, RFC 4013, leaves printable ASCII as it is).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sasl/SaslMechanism.h"

class CSaslScramSHA256 : public CSaslMechanism {
public:
    static constexpr std::size_t HASH_SIZE = 32;
    // The most PBKDF2 iterations a server may ask for: the work is the client's, so a hostile
    // server could hold it for minutes. Ten times the count of today's strongest advice.
    static constexpr long MAX_ITERATIONS = 6000000;

    // nonce: the client nonce to use (printable, without ","; for tests of published vectors);
    // empty: 24 random bytes from OpenSSL, in base64.
    explicit CSaslScramSHA256(const SSaslCredentials& credentials, std::string nonce = {});
    // Clears the server signature it expects.
    ~CSaslScramSHA256() override;
    const char* Name() const override { return "SCRAM-SHA-256"; }
    bool ClientFirst() const override { return true; }
    // True only after the server's signature matched.
    bool Complete() const override { return m_verified; }

protected:
    // "n,,n=<user>,r=<nonce>".
    bool Initial(std::string& response) override;
    // 1: server-first -> client-final with the proof; 2: server-final -> empty answer once its
    // signature matches.
    bool Step(std::string_view challenge, int number, std::string& response) override;

private:
    bool AnswerServerFirst(std::string_view message, std::string& response);
    bool CheckServerFinal(std::string_view message);

    SSaslCredentials m_credentials;
    std::string m_nonce;
    std::string m_clientFirstBare;
    std::array<std::uint8_t, HASH_SIZE> m_serverSignature{};
    bool m_verified = false;
};

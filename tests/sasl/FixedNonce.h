// For the protocols' login dialogues: base64 of a text, the messages of the SCRAM-SHA-256
// example of RFC 7677 §3, and clients whose SCRAM uses that example's client nonce, so that a
// script can hold the whole exchange.
#pragma once

#include <memory>
#include <string>

#include "encoding/Base64Codec.h"
#include "sasl/SaslChoice.h"
#include "sasl/SaslScramSHA256.h"

namespace corvelin::test {

inline std::string Base64(const std::string& bytes) {
    CBase64Codec codec;
    codec.Encode(bytes.data(), static_cast<DWORD>(bytes.size()));
    return std::string(codec.GetEncodedData(), codec.GetEncodedSize());
}

// RFC 7677 §3: the user "user" with the password "pencil", and the client nonce of the example.
inline constexpr const char* RFC7677_NONCE = "rOprNGfwEbeRWgbNEkqO";
inline const std::string RFC7677_SERVER_FIRST =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
inline const std::string RFC7677_CLIENT_FINAL =
    "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
    "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
inline const std::string RFC7677_SERVER_FINAL = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

inline std::unique_ptr<CSaslMechanism> FixedNonceMechanism(const std::string& name,
                                                           const SSaslCredentials& credentials) {
    if (name == "SCRAM-SHA-256") {
        return std::make_unique<CSaslScramSHA256>(credentials, RFC7677_NONCE);
    }
    return CSaslChoice::Create(name, credentials);
}

// A protocol client (or connection) whose mechanisms come from FixedNonceMechanism.
template <class Client>
class CFixedNonce : public Client {
protected:
    std::unique_ptr<CSaslMechanism> CreateMechanism(const std::string& name,
                                                    const SSaslCredentials& credentials) override {
        return FixedNonceMechanism(name, credentials);
    }
};

}  // namespace corvelin::test

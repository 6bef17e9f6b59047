// For the protocols' login dialogues: base64 of a text, and the mechanisms of a login with
// SCRAM's client nonce fixed to that of RFC 7677 §3, so that a script can hold its messages.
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

inline std::unique_ptr<CSaslMechanism> FixedNonceMechanism(const std::string& name,
                                                           const SSaslCredentials& credentials) {
    if (name == "SCRAM-SHA-256") {
        return std::make_unique<CSaslScramSHA256>(credentials, "rOprNGfwEbeRWgbNEkqO");
    }
    return CSaslChoice::Create(name, credentials);
}

}  // namespace corvelin::test

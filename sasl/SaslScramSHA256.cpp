#include "sasl/SaslScramSHA256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <string.h>

#include <cstdint>
#include <utility>

#include "encoding/Base64Codec.h"
#include "encoding/DecimalNumber.h"

namespace {

using Hash = std::array<std::uint8_t, CSaslScramSHA256::HASH_SIZE>;

// Clears every key it held when the computation ends, however it ends.
struct SKeys {
    Hash salted{};
    Hash clientKey{};
    Hash storedKey{};
    Hash clientSignature{};
    Hash serverKey{};
    ~SKeys() { OPENSSL_cleanse(this, sizeof *this); }
};

void Hmac(const Hash& key, std::string_view data, Hash& out) {
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &length);
}

std::string ToBase64(const void* data, std::size_t size) {
    corvelin::CBase64Codec codec;
    codec.Encode(data, static_cast<DWORD>(size));
    return std::string(codec.GetEncodedData(), codec.GetEncodedSize());
}

std::string FromBase64(std::string_view text) {
    corvelin::CBase64Codec codec;
    codec.Decode(text.data(), static_cast<DWORD>(text.size()));
    const BYTE* data = codec.GetDecodedData();
    return data == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(data), codec.GetDecodedSize());
}

// The attributes of a server message (RFC 5802 §5.1): "a=value" pairs separated by commas.
// Takes the next one off message; false when none is left or it has no "a=" form.
bool NextAttribute(std::string_view& message, char& name, std::string_view& value) {
    if (message.size() < 2 || message[1] != '=') {
        return false;
    }
    name = message[0];
    const std::size_t comma = message.find(',');
    value = message.substr(2, comma == std::string_view::npos ? message.npos : comma - 2);
    message = comma == std::string_view::npos ? std::string_view() : message.substr(comma + 1);
    return true;
}

}  // namespace

CSaslScramSHA256::CSaslScramSHA256(const SSaslCredentials& credentials, std::string nonce)
    : m_credentials(credentials), m_nonce(std::move(nonce)) {
    if (m_nonce.empty()) {
        unsigned char random[24];
        if (RAND_bytes(random, sizeof random) == 1) {
            m_nonce = ToBase64(random, sizeof random);
        }
    }
}

CSaslScramSHA256::~CSaslScramSHA256() {
    OPENSSL_cleanse(m_serverSignature.data(), m_serverSignature.size());
}

bool CSaslScramSHA256::Initial(std::string& response) {
    if (!CheckNoZeroByte(m_credentials.user, "user name") ||
        !CheckNoZeroByte(m_credentials.password, "password")) {
        return false;
    }
    if (m_nonce.empty()) {
        return Fail("no random nonce could be made");
    }
    m_clientFirstBare = "n=";
    AppendSaslName(m_clientFirstBare, m_credentials.user);
    m_clientFirstBare += ",r=" + m_nonce;
    response = "n,," + m_clientFirstBare;
    return true;
}

bool CSaslScramSHA256::Step(std::string_view challenge, int number, std::string& response) {
    if (number == 1) {
        return AnswerServerFirst(challenge, response);
    }
    if (number == 2) {
        return CheckServerFinal(challenge);
    }
    return Fail("the server sent a challenge after its signature");
}

// RFC 5802 §3: SaltedPassword = PBKDF2(password, salt, i); the proof is ClientKey XOR
// HMAC(H(ClientKey), AuthMessage); the server's signature HMAC(ServerKey, AuthMessage) is kept
// for its last message.
bool CSaslScramSHA256::AnswerServerFirst(std::string_view message, std::string& response) {
    const std::string_view serverFirst = message;
    char name = 0;
    std::string_view nonce, salt, count;
    // "m=" (a mandatory extension) or anything but r, s, i in this order cannot be answered.
    if (!NextAttribute(message, name, nonce) || name != 'r' ||
        !NextAttribute(message, name, salt) || name != 's' ||
        !NextAttribute(message, name, count) || name != 'i') {
        return Fail("the server's first message is not r=,s=,i=");
    }
    if (nonce.size() <= m_nonce.size() || nonce.substr(0, m_nonce.size()) != m_nonce) {
        return Fail("the server's nonce does not extend the client's");
    }
    std::uint64_t iterations = 0;
    if (!corvelin::ParseDigits(count, iterations) || iterations < 1 ||
        iterations > static_cast<std::uint64_t>(MAX_ITERATIONS)) {
        return Fail("the server's iteration count is not one from 1 to 6000000");
    }
    const std::string saltBytes = FromBase64(salt);
    if (saltBytes.empty()) {
        return Fail("the server's salt is empty");
    }
    const std::string withoutProof = "c=biws,r=" + std::string(nonce);
    const std::string authMessage =
        m_clientFirstBare + "," + std::string(serverFirst) + "," + withoutProof;
    SKeys keys;
    PKCS5_PBKDF2_HMAC(m_credentials.password.data(),
                      static_cast<int>(m_credentials.password.size()),
                      reinterpret_cast<const unsigned char*>(saltBytes.data()),
                      static_cast<int>(saltBytes.size()), static_cast<int>(iterations),
                      EVP_sha256(), static_cast<int>(HASH_SIZE), keys.salted.data());
    Hmac(keys.salted, "Client Key", keys.clientKey);
    SHA256(keys.clientKey.data(), keys.clientKey.size(), keys.storedKey.data());
    Hmac(keys.storedKey, authMessage, keys.clientSignature);
    for (std::size_t i = 0; i < HASH_SIZE; ++i) {
        keys.clientKey[i] ^= keys.clientSignature[i];  // now the proof
    }
    Hmac(keys.salted, "Server Key", keys.serverKey);
    Hmac(keys.serverKey, authMessage, m_serverSignature);
    response = withoutProof + ",p=" + ToBase64(keys.clientKey.data(), HASH_SIZE);
    return true;
}

// RFC 5802 §5.1: "v=" and the server's signature, or "e=" and its error.
bool CSaslScramSHA256::CheckServerFinal(std::string_view message) {
    char name = 0;
    std::string_view value;
    if (!NextAttribute(message, name, value) || (name != 'v' && name != 'e')) {
        return Fail("the server's last message is neither v= nor e=");
    }
    if (name == 'e') {
        m_serverError.assign(value);
        return Fail("the server reports " + std::string(value));
    }
    const std::string signature = FromBase64(value);
    if (signature.size() != HASH_SIZE ||
        CRYPTO_memcmp(signature.data(), m_serverSignature.data(), HASH_SIZE) != 0) {
        return Fail("the server's signature does not match: it does not know the password");
    }
    m_verified = true;
    return true;
}

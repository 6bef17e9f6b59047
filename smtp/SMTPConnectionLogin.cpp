// The extended greeting and the three login exchanges of CSMTPConnection.
#include <string.h>

#include <string>

#include "encoding/Base64Codec.h"
#include "encoding/HMACMD5.h"
#include "platform/LastError.h"
#include "smtp/SMTPConnection.h"

namespace {

// A base64 coder whose buffers are cleared when it goes, since they held credentials.
class CClearingCodec : public corvelin::CBase64Codec {
public:
    ~CClearingCodec() override { Wipe(); }
    void Wipe() {
        if (GetEncodedData() != nullptr) {
            explicit_bzero(const_cast<char*>(GetEncodedData()), GetEncodedSize());
        }
        if (GetDecodedData() != nullptr) {
            explicit_bzero(const_cast<BYTE*>(GetDecodedData()), GetDecodedSize());
        }
    }
    // The decoded bytes up to the first zero byte.
    std::string DecodedText(const std::string& text) {
        Decode(text.c_str());
        const BYTE* data = GetDecodedData();
        return data != nullptr ? std::string(reinterpret_cast<const char*>(data)) : std::string();
    }
};

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

bool CSMTPConnection::SendEHLO(const char* domain) {
    if (!SendCommand("EHLO ", OrEmpty(domain))) {
        OnError(
            "CSMTPConnection::ConnectESMTP, An unexpected error occurred while sending the "
            "EHLO command");
        return false;
    }
    if (!ReadResponse(250)) {
        OnError(
            "CSMTPConnection::ConnectESMTP, An unexpected response was received occurred "
            "while sending the EHLO command");
        return false;
    }
    return true;
}

bool CSMTPConnection::ConnectESMTP(const char* domain, const char* user, const char* password,
                                   int loginMethod) {
    if (!SendEHLO(domain)) {
        return false;
    }
    switch (loginMethod) {
        case 1:
            return CramLogin(user, password);
        case 2:
            return AuthLogin(user, password);
        case 3:
            return AuthLoginPlain(user, password);
        default:
            return false;
    }
}

// The server's challenge: the last reply without its code and the separator after it
// (RFC 4954 §4).
std::string CSMTPConnection::Challenge() const {
    return m_lastResponse.size() < 4 ? std::string() : m_lastResponse.substr(4);
}

bool CSMTPConnection::CramLogin(const char* user, const char* password) {
    if (!SendText("AUTH CRAM-MD5\r\n")) {
        OnError(
            "CSMTPConnection::CramLogin, An unexpected error occurred while sending the AUTH "
            "command");
        return false;
    }
    if (!ReadResponse(334)) {
        OnError("CSMTPConnection::CramLogin, Server does not support AUTH CRAM-MD5");
        return false;
    }
    CClearingCodec codec;
    std::string challenge = codec.DecodedText(Challenge());
    // RFC 2195 §2: the answer is the user name, a space and the keyed digest in lower-case hex.
    CMD5::Digest digest = CHMACMD5::Compute(OrEmpty(password), challenge);
    std::string answer = std::string(OrEmpty(user)) + " " + CMD5::ToHex(digest);
    explicit_bzero(digest.data(), digest.size());
    codec.Encode(answer.c_str());
    bool sent = SendCommand("", codec.GetEncodedData());
    codec.Wipe();
    if (!sent) {
        OnError(
            "CSMTPConnection::CramLogin, An unexpected error occurred while sending the "
            "username");
        return false;
    }
    if (!ReadResponse(235)) {
        OnError("CSMTPConnection::CramLogin, AUTH CRAM-MD5 authentication was unsuccessful");
        return false;
    }
    return true;
}

bool CSMTPConnection::AuthLogin(const char* user, const char* password) {
    if (!SendText("AUTH LOGIN\r\n")) {
        OnError(
            "CSMTPConnection::AuthLogin, An unexpected error occurred while sending the AUTH "
            "command");
        return false;
    }
    if (!ReadResponse(334)) {
        OnError("CSMTPConnection::AuthLogin, Server does not support AUTH LOGIN");
        return false;
    }
    CClearingCodec codec;
    if (codec.DecodedText(Challenge()) != "Username:") {
        OnError(
            "CSMTPConnection::AuthLogin, An unexpected request received when expecting "
            "username request");
        return false;
    }
    codec.Encode(OrEmpty(user));
    if (!SendCommand("", codec.GetEncodedData())) {
        OnError(
            "CSMTPConnection::AuthLogin, An unexpected error occurred while sending the "
            "username");
        return false;
    }
    if (!ReadResponse(334)) {
        OnError(
            "CSMTPConnection::AuthLogin, Server did not respond correctly to AUTH LOGIN "
            "username field");
        return false;
    }
    if (codec.DecodedText(Challenge()) != "Password:") {
        OnError(
            "CSMTPConnection::AuthLogin, An unexpected request received when expecting "
            "password request");
        return false;
    }
    codec.Encode(OrEmpty(password));
    bool sent = SendCommand("", codec.GetEncodedData());
    codec.Wipe();
    if (!sent) {
        OnError(
            "CSMTPConnection::AuthLogin, An unexpected error occurred while sending the "
            "password");
        return false;
    }
    if (!ReadResponse(235)) {
        OnError("CSMTPConnection::AuthLogin, AUTH LOGIN authentication was unsuccessful");
        return false;
    }
    return true;
}

bool CSMTPConnection::AuthLoginPlain(const char* user, const char* password) {
    if (!SendText("AUTH LOGIN PLAIN\r\n")) {
        OnError(
            "CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the "
            "AUTH command");
        return false;
    }
    if (!ReadResponse(334)) {
        OnError("CSMTPConnection::AuthLoginPlain, Server does not support AUTH LOGIN PLAIN");
        return false;
    }
    // A first prompt other than "Username:" gets no answer; the next reply then decides.
    if (Challenge() == "Username:" && !SendCommand("", OrEmpty(user))) {
        OnError(
            "CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the "
            "username");
        return false;
    }
    if (!ReadResponse(334)) {
        OnError(
            "CSMTPConnection::AuthLoginPlain, Server did not response correctly to AUTH "
            "LOGIN PLAIN username field");
        return false;
    }
    if (Challenge() != "Password:") {
        OnError(
            "CSMTPConnection::AuthLoginPlain, Server did not respond correctly to AUTH LOGIN "
            "PLAIN password field");
        return false;
    }
    if (!SendCommand("", OrEmpty(password))) {
        OnError(
            "CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the "
            "password");
        return false;
    }
    if (!ReadResponse(235)) {
        OnError(
            "CSMTPConnection::AuthLoginPlain, AUTH LOGIN PLAIN authentication was "
            "unsuccessful");
        return false;
    }
    return true;
}

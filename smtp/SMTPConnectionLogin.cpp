// The extended greeting and the three login exchanges of CSMTPConnection.
#include <string.h>

#include <string>
#include <string_view>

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
    // Encodes a credential for its answer line. Base64 would carry a zero byte to the server,
    // which reads it back as the end of the text or as the separator of SASL fields
    // (RFC 4616 §2): such a credential is refused (false, last error WSAEINVAL) and not encoded.
    bool EncodeCredential(std::string_view text) {
        if (text.find('\0') != std::string_view::npos) {
            WSASetLastError(WSAEINVAL);
            return false;
        }
        Encode(text.data(), static_cast<DWORD>(text.size()));
        return true;
    }
    std::string_view Encoded() const {
        return std::string_view(GetEncodedData(), GetEncodedSize());
    }
};

// RFC 2195 §2: the answer is the user name, a space and the keyed digest in lower-case hex. A
// password with a zero byte is refused like such a user name, although only its digest travels,
// so that every login method takes the same credentials.
bool EncodeCramAnswer(CClearingCodec& codec, std::string_view user, std::string_view password,
                      const std::string& challenge) {
    if (password.find('\0') != std::string_view::npos) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    CMD5::Digest digest = CHMACMD5::Compute(password, challenge);
    const std::string answer = std::string(user) + " " + CMD5::ToHex(digest);
    explicit_bzero(digest.data(), digest.size());
    return codec.EncodeCredential(answer);
}

}  // namespace

bool CSMTPConnection::SendEHLO(std::string_view domain) {
    if (!SendCommand("EHLO ", domain)) {
        Report(
            "CSMTPConnection::ConnectESMTP, An unexpected error occurred while sending the "
            "EHLO command");
        return false;
    }
    if (!ReadResponse(250)) {
        Report(
            "CSMTPConnection::ConnectESMTP, An unexpected response was received occurred "
            "while sending the EHLO command");
        return false;
    }
    m_extensions.Read(m_wholeResponse, "\r\n");
    return true;
}

bool CSMTPConnection::ConnectESMTP(std::string_view domain, std::string_view user,
                                   std::string_view password, int loginMethod) {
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
            return RefuseArgument();
    }
}

// The server's challenge: the last reply without its code and the separator after it
// (RFC 4954 §4).
std::string CSMTPConnection::Challenge() const {
    return m_lastResponse.size() < 4 ? std::string() : m_lastResponse.substr(4);
}

bool CSMTPConnection::CramLogin(std::string_view user, std::string_view password) {
    if (!SendText("AUTH CRAM-MD5\r\n")) {
        Report(
            "CSMTPConnection::CramLogin, An unexpected error occurred while sending the AUTH "
            "command");
        return false;
    }
    if (!ReadResponse(334)) {
        Report("CSMTPConnection::CramLogin, Server does not support AUTH CRAM-MD5");
        return false;
    }
    CClearingCodec codec;
    bool sent = EncodeCramAnswer(codec, user, password, codec.DecodedText(Challenge()))
                    ? SendSecret(codec.Encoded())
                    : RefuseArgument();
    codec.Wipe();
    if (!sent) {
        Report(
            "CSMTPConnection::CramLogin, An unexpected error occurred while sending the "
            "username");
        return false;
    }
    if (!ReadResponse(235)) {
        Report("CSMTPConnection::CramLogin, AUTH CRAM-MD5 authentication was unsuccessful");
        return false;
    }
    return true;
}

bool CSMTPConnection::AuthLogin(std::string_view user, std::string_view password) {
    if (!SendText("AUTH LOGIN\r\n")) {
        Report(
            "CSMTPConnection::AuthLogin, An unexpected error occurred while sending the AUTH "
            "command");
        return false;
    }
    if (!ReadResponse(334)) {
        Report("CSMTPConnection::AuthLogin, Server does not support AUTH LOGIN");
        return false;
    }
    CClearingCodec codec;
    if (codec.DecodedText(Challenge()) != "Username:") {
        Report(
            "CSMTPConnection::AuthLogin, An unexpected request received when expecting "
            "username request");
        return false;
    }
    if (!(codec.EncodeCredential(user) ? SendSecret(codec.Encoded()) : RefuseArgument())) {
        Report(
            "CSMTPConnection::AuthLogin, An unexpected error occurred while sending the "
            "username");
        return false;
    }
    if (!ReadResponse(334)) {
        Report(
            "CSMTPConnection::AuthLogin, Server did not respond correctly to AUTH LOGIN "
            "username field");
        return false;
    }
    if (codec.DecodedText(Challenge()) != "Password:") {
        Report(
            "CSMTPConnection::AuthLogin, An unexpected request received when expecting "
            "password request");
        return false;
    }
    bool sent = codec.EncodeCredential(password) ? SendSecret(codec.Encoded()) : RefuseArgument();
    codec.Wipe();
    if (!sent) {
        Report(
            "CSMTPConnection::AuthLogin, An unexpected error occurred while sending the "
            "password");
        return false;
    }
    if (!ReadResponse(235)) {
        Report("CSMTPConnection::AuthLogin, AUTH LOGIN authentication was unsuccessful");
        return false;
    }
    return true;
}

bool CSMTPConnection::AuthLoginPlain(std::string_view user, std::string_view password) {
    if (!SendText("AUTH LOGIN PLAIN\r\n")) {
        Report(
            "CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the "
            "AUTH command");
        return false;
    }
    if (!ReadResponse(334)) {
        Report("CSMTPConnection::AuthLoginPlain, Server does not support AUTH LOGIN PLAIN");
        return false;
    }
    // A first prompt other than "Username:" gets no answer; the next reply then decides.
    if (Challenge() == "Username:" && !SendSecret(user)) {
        Report(
            "CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the "
            "username");
        return false;
    }
    if (!ReadResponse(334)) {
        Report(
            "CSMTPConnection::AuthLoginPlain, Server did not response correctly to AUTH "
            "LOGIN PLAIN username field");
        return false;
    }
    if (Challenge() != "Password:") {
        Report(
            "CSMTPConnection::AuthLoginPlain, Server did not respond correctly to AUTH LOGIN "
            "PLAIN password field");
        return false;
    }
    if (!SendSecret(password)) {
        Report(
            "CSMTPConnection::AuthLoginPlain, An unexpected error occurred while sending the "
            "password");
        return false;
    }
    if (!ReadResponse(235)) {
        Report(
            "CSMTPConnection::AuthLoginPlain, AUTH LOGIN PLAIN authentication was "
            "unsuccessful");
        return false;
    }
    return true;
}
